// EPUB books holding an archive bomb (a 2 MB deflate stream that inflates to 2 GB) in the real
// app: each opens within bounded time and memory while the page keeps answering, the bomb
// counts as a missing file while the rest of the book reads, and a good book opens after.
import { copyFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { unreadableSection } from '../../ui/readers/epub/book/bookArchive';
import { archiveBombs } from '../fixtures/epub/zipBombs';
import { launchApp, saveScreenshot, type RunningApp } from './harness/app';
import { samplePeakAnon, type PeakSampler } from './harness/memory';
import { clickOn, textOf, waitForText } from './harness/page';
import { elementWithText, openSidebar, progressText, sidebarOpen, userWithBook, visibleHeadings } from './harness/reader';
import { timedUntil } from './harness/timing';

const goodBook = { file: resolve(__dirname, '../fixtures/epub/lighthouse.epub'), title: 'The Lighthouse Keeper' };
const loadError = 'Error loading book';
const shownWithinMs = 10_000;
/** A WebDriver script must come back within this at every moment, loaded machine included. */
const answerWithinMs = 1_500;
const peakLimitMiB = 1_200;
/** Past this the app is stopped at once, so that a bomb that got through spares the machine. */
const ceilingMiB = 2_500;

let app: RunningApp | undefined;
let guard: ReturnType<typeof setInterval> | undefined;
let memory: PeakSampler | undefined;
afterEach(async () => {
  clearInterval(guard);
  // A row that stopped early still gives its figure.
  if (memory) console.log(`stopped early, peak anonymous ${memory.stop().toFixed(0)} MiB`);
  memory = undefined;
  await app?.stop();
  app = undefined;
});

// Whether a frame of the book shows `text` in its body.
const showsText = `return [...document.querySelectorAll('.reader-main iframe')].some((f) => f.contentDocument?.body?.textContent.includes(arguments[0]))`;

// The first page's image once it has loaded or failed: its width as drawn from its data (0 when it has none).
const imageWidth = `
  const image = [...document.querySelectorAll('.reader-main iframe')].map((f) => f.contentDocument?.getElementById('bomb-image')).find(Boolean);
  return image && image.complete ? image.naturalWidth : null;`;

describe('an EPUB book holding an archive bomb', () => {
  it.each(archiveBombs)('$trick: bounded time and memory, the rest of the book reads, a good book opens after', async ({ trick, title, target, bytes }) => {
    const { user, path } = userWithBook('bomb.epub', bytes(), (book) => ({ recentFiles: [book, join(dirname(book), 'good.epub')] }));
    copyFileSync(goodBook.file, join(dirname(path), 'good.epub'));
    app = await launchApp(user);
    const running = app;
    const sampler = (memory = samplePeakAnon(running));
    guard = setInterval(() => {
      if (app && sampler.peakMiB() > ceilingMiB) {
        console.log(`${trick}: stopped the app past ${ceilingMiB} MiB`);
        app = undefined;
        void running.stop();
      }
    }, 250);
    const shown = await timedUntil(async () => {
      if (title === null) return (await textOf(running.driver, '.toolbar-title')) === loadError;
      return (await visibleHeadings(running)).includes('Opening');
    }, shownWithinMs);
    let slowestMs = shown.slowestMs;
    const answers = async (check: () => Promise<boolean>, what: string) => {
      const outcome = await timedUntil(check, shownWithinMs);
      slowestMs = Math.max(slowestMs, outcome.slowestMs);
      expect(outcome.ms, what).not.toBeNull();
    };
    console.log(`${trick}: shown after ${shown.ms ?? 'more than 10,000'} ms, peak anonymous ${sampler.peakMiB().toFixed(0)} MiB so far`);
    expect(shown.ms, 'the first page or the load error within 10 s').not.toBeNull();

    if (title !== null) {
      await answers(async () => (await running.driver.execute<number | null>(imageWidth)) !== null, 'the image to load or fail');
      expect(await running.driver.execute<number>(imageWidth), 'the image (none when it is the bomb)').toBe(target === 'image' ? 0 : 40);
      if (!(await sidebarOpen(running))) await openSidebar(running);
      await running.driver.click(await elementWithText(running, '.chapter-item', 'The Bomb'));
      if (target === 'section') {
        await answers(() => running.driver.execute<boolean>(showsText, [unreadableSection]), 'the section to say it could not be read');
      } else {
        await answers(async () => (await visibleHeadings(running)).includes('The Bomb'), 'the second section');
      }
      await running.driver.click(await elementWithText(running, '.chapter-item', 'After'));
      await answers(async () => (await visibleHeadings(running)).includes('After'), 'the section after it');
      // The book's locations are read, the bomb's too.
      await answers(async () => /\d+%$/.test((await progressText(running)) ?? ''), 'the percentage');
    }
    // The locations are read meanwhile: the page keeps answering.
    slowestMs = Math.max(slowestMs, (await timedUntil(async () => false, 2_000)).slowestMs);
    const peakMiB = sampler.stop();
    memory = undefined;
    saveScreenshot(`epub-bomb-${trick.replace(/\W+/g, '-')}`, await running.driver.screenshot());
    console.log(`${trick}: read through, slowest answer ${slowestMs} ms, peak anonymous ${peakMiB.toFixed(0)} MiB`);
    expect(slowestMs).toBeLessThan(answerWithinMs);
    expect(peakMiB).toBeLessThan(peakLimitMiB);

    if (!(await sidebarOpen(running))) await openSidebar(running);
    await clickOn(running.driver, '.sidebar-tab:first-child');
    await clickOn(running.driver, `.recent-item[title="${join(dirname(path), 'good.epub')}"]`);
    await waitForText(running.driver, '.toolbar-title', goodBook.title);
    await answers(async () => (await visibleHeadings(running)).length > 0, 'the good book’s first page');
  });
});
