// MOBI books made to cost the reader more than their size: each shows its first text or the
// load error within a bounded time and memory, the page answers while it works, and the app
// opens a good book afterwards.
import { copyFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { hostileMobiBooks } from '../../ui/testing/mobiBooks';
import { scaleMobiBooks } from '../../ui/testing/mobiScaleBooks';
import { launchApp, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { samplePeakAnon } from './harness/memory';
import { clickOn, textOf, waitForText } from './harness/page';
import { openSidebar, userWithBook } from './harness/reader';
import { timedUntil } from './harness/timing';

const goodBook = resolve(__dirname, '../fixtures/mobi/old-palmdoc.mobi');
const goodTitle = 'The Lighthouse Keeper’s Log';
const loadError = 'Error loading MOBI';
const shownWithinMs = 10_000;
/** A WebDriver script must come back within this while the book opens (a step of 256 KiB of markup is laid out at once). */
const answerWithinMs = 3_000;
const peakLimitMiB = 1_200;

const shows = `
  const root = document.querySelector('.reader-main .reader-content > div')?.shadowRoot;
  return root ? root.textContent.includes(arguments[0]) : false;`;

// The column is busy while sections of the book are still going in.
const busy = `return document.querySelector('.reader-main .reader-content')?.getAttribute('aria-busy') === 'true';`;
const wholeWithinMs = 60_000;

let app: RunningApp | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

describe('a MOBI book made to cost more than its size', () => {
  it.each([...hostileMobiBooks, ...scaleMobiBooks])(
    '$trick: bounded time and memory, the page answers, a good book opens after',
    async ({ trick, bytes, firstText }) => {
      const { user, path } = userWithBook('hostile.mobi', bytes(), (book) => ({
        recentFiles: [book, join(dirname(book), 'good.mobi')],
      }));
      copyFileSync(goodBook, join(dirname(path), 'good.mobi'));
      app = await launchApp(user);
      const driver = app.driver;
      const memory = samplePeakAnon(app);
      const outcome = await timedUntil(async () => {
        if (firstText !== null) return driver.execute<boolean>(shows, [firstText]);
        return (await textOf(driver, '.toolbar-title')) === loadError;
      }, shownWithinMs);
      // The rest of the book goes in meanwhile: the page keeps answering until it is all in.
      const whole = await timedUntil(async () => {
        if ((await textOf(driver, '.toolbar-title')) === loadError) return true;
        return !(await driver.execute<boolean>(busy));
      }, wholeWithinMs);
      const after = await timedUntil(async () => false, 1_000);
      const peakMiB = memory.stop();
      saveScreenshot(`mobi-hostile-${trick.replace(/\W+/g, '-')}`, await driver.screenshot());
      const slowestMs = Math.max(outcome.slowestMs, whole.slowestMs, after.slowestMs);
      console.log(
        `${trick}: shown after ${outcome.ms} ms, all in after ${whole.ms === null ? null : outcome.ms! + whole.ms} ms, slowest answer ${slowestMs} ms, peak anonymous ${peakMiB.toFixed(0)} MiB`,
      );

      expect(outcome.ms, 'the first text or the load error within 10 s').not.toBeNull();
      expect(outcome.ms!).toBeLessThanOrEqual(shownWithinMs);
      expect(whole.ms, 'the whole book in within 60 s').not.toBeNull();
      expect(slowestMs).toBeLessThan(answerWithinMs);
      expect(peakMiB).toBeLessThan(peakLimitMiB);
      if (firstText === null) expect(await textOf(driver, '.toolbar-title')).toBe(loadError);

      await openSidebar(app);
      await clickOn(driver, '.sidebar-tab:first-child');
      await clickOn(driver, `.recent-item[title="${join(dirname(path), 'good.mobi')}"]`);
      await waitForText(driver, '.toolbar-title', goodTitle);
      await waitFor(() => driver.execute<boolean>(shows, ['The lamp was lit at dusk.']), 10000, "the good book's text");
    },
  );
});
