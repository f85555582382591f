// Books far past any real book's size, in the real app: chapter lists of 100,000 entries or
// nested 10,000 deep, and sections that would cost seconds and GiB to lay out or paint.
// Each opens within the budget (first text in 10 s, the page answering a script within about
// a second, the app's tree under 1.5 GiB), and the good book of the library opens after it.
import { copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { bigLists, costlySections, type ListShape } from '../fixtures/epub/bigBooks';
import type { HostileBook } from '../fixtures/epub/craftedBooks';
import { launchApp, quitApp, saveScreenshot, type RunningApp } from './harness/app';
import { performActions } from './harness/actions';
import { samplePeakAnon } from './harness/memory';
import { clickOn, waitForText, waitForValue } from './harness/page';
import {
  elementWithText,
  openSidebar,
  sidebarOpen,
  userWithBook,
  waitForHeading,
  waitForProgress,
} from './harness/reader';

const fixtures = join(__dirname, '../fixtures/epub');
const goodBook = { file: 'lighthouse.epub', title: 'The Lighthouse Keeper' };
const firstTextMs = 10_000;
const answerMs = 1_500;
const memoryMiB = 1_536;
// Past this the app is stopped: a book must not take the machine with it.
const memoryCapMiB = 2_560;
const giveUpMs = 25_000;

interface Opened {
  app: RunningApp;
  ms: number;
  shown: boolean;
  /** The longest a script took to come back while the book opened and just after. */
  slowestMs: number;
  peakMiB: number;
}

// What the page shows of the book: its title and whether `heading` lies in the visible page.
const shownScript = `
  const frames = [...document.querySelectorAll('.reader-main .epub-container iframe')];
  const box = document.querySelector('.reader-main .epub-container')?.getBoundingClientRect();
  const seen = box && frames.some((frame) => {
    const at = frame.getBoundingClientRect();
    return [...(frame.contentDocument?.querySelectorAll('h1') ?? [])].some((h) => {
      const r = h.getBoundingClientRect();
      const x = at.left + r.left + 1;
      return h.textContent.trim() === arguments[0] && r.width > 0 && x >= box.left && x < box.right;
    });
  });
  return { title: document.querySelector('.toolbar-title')?.textContent ?? null, seen: Boolean(seen) };`;

/** Opens `book` as the stored last book, with the good book also in the library, measuring as it goes. */
async function openMeasured(book: HostileBook): Promise<Opened> {
  const seeded = userWithBook('big.epub', book.bytes(), (path) => ({
    recentFiles: [path, join(dirname(path), goodBook.file)],
  }));
  copyFileSync(join(fixtures, goodBook.file), join(seeded.user.documents, goodBook.file));
  const app = await launchApp(seeded.user);
  const sampler = samplePeakAnon(app);
  const started = Date.now();
  let slowestMs = 0;
  let shownAt = 0;
  // Each probe is one script: how long it takes to come back is how long the page was busy.
  const probe = async () => {
    const sent = Date.now();
    const state = await Promise.race([
      app.driver.execute<{ title: string | null; seen: boolean }>(shownScript, [book.heading]),
      new Promise<null>((resolve) => setTimeout(() => resolve(null), giveUpMs)),
    ]).catch(() => null);
    slowestMs = Math.max(slowestMs, Date.now() - sent);
    return state;
  };
  while (Date.now() - started < giveUpMs && sampler.peakMiB() < memoryCapMiB) {
    const state = await probe();
    if (state?.seen && state.title === book.title) {
      shownAt = Date.now();
      break;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  const ms = (shownAt || Date.now()) - started;
  // A page that keeps busy after its first text (an endless animation) shows in the next seconds.
  for (const end = Date.now() + 3000; shownAt && Date.now() < end;) {
    await probe();
    await new Promise((r) => setTimeout(r, 100));
  }
  const peakMiB = Math.round(sampler.stop());
  console.log(
    `[measure] ${book.trick}: first text ${shownAt ? `${ms} ms` : 'never'}, slowest answer ${slowestMs} ms, peak ${peakMiB} MiB`,
  );
  if (!shownAt)
    saveScreenshot(
      `big-${book.title.replace(/\W+/g, '-')}`,
      await app.driver.screenshot().catch(() => Buffer.alloc(0)),
    );
  return { app, ms, shown: shownAt > 0, slowestMs, peakMiB };
}

function expectWithinBudget(opened: Opened): void {
  expect(opened.shown, 'first text shown').toBe(true);
  expect(opened.ms, 'time to first text').toBeLessThan(firstTextMs);
  expect(opened.slowestMs, 'slowest answer of the page').toBeLessThan(answerMs);
  expect(opened.peakMiB, 'peak memory of the app').toBeLessThan(memoryMiB);
}

/** The good book of the library opens next, from the Library tab. */
async function opensGoodBook(app: RunningApp): Promise<void> {
  if (!(await sidebarOpen(app))) await openSidebar(app);
  await clickOn(app.driver, '.sidebar-tab:first-child');
  await clickOn(app.driver, `.recent-item[title$="${goodBook.file}"]`);
  await waitForText(app.driver, '.toolbar-title', goodBook.title, 10_000);
  await waitForHeading(app, goodBook.title);
}

/** Presses one key (a WebDriver code point) where the focus is. */
function press(app: RunningApp, key: string): Promise<void> {
  return performActions(app.driver, [
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: key },
        { type: 'keyUp', value: key },
      ],
    },
  ]);
}
const [end, home, tab] = ['\uE010', '\uE011', '\uE004'];

const focusedLabel =
  'return document.activeElement?.classList.contains("chapter-item") ? document.activeElement.textContent : null';

describe('chapter lists far past any real book', () => {
  it.each(bigLists)(
    '$trick: opens in budget, lists every entry, scrolls and moves by keyboard; the good book opens after',
    async (book: ListShape) => {
      const opened = await openMeasured(book);
      const { app } = opened;
      try {
        expectWithinBudget(opened);
        // The book reads as any other: its place and percentage show.
        await waitForProgress(app, /\d+%$/);
        if (!(await sidebarOpen(app))) await openSidebar(app);
        await waitForValue(
          app.driver,
          "return document.querySelector('.sidebar-tab.active')?.textContent",
          'Chapters',
          'the Chapters tab',
        );
        const made = await app.driver.execute<number>("return document.querySelectorAll('.chapter-item').length");
        expect(made).toBeGreaterThan(5);
        expect(made).toBeLessThan(200);
        // Scrolled to its end, the list shows its last entry; End from the first entry goes there too.
        await app.driver.execute(
          "const panel = document.querySelector('.chapter-panel'); panel.scrollTop = panel.scrollHeight;",
        );
        await waitForValue(
          app.driver,
          "return [...document.querySelectorAll('.chapter-item')].at(-1)?.textContent",
          book.lastLabel,
          'the last entry',
          5000,
        );
        await app.driver.execute("const panel = document.querySelector('.chapter-panel'); panel.scrollTop = 0;");
        await waitForValue(
          app.driver,
          "return document.querySelector('.chapter-item')?.textContent",
          'Entry 1',
          'the first entry',
          5000,
        );
        await app.driver.execute("document.querySelector('.chapter-item').focus()");
        await press(app, end);
        await waitForValue(app.driver, focusedLabel, book.lastLabel, 'the focus on the last entry', 5000);
        await press(app, home);
        await press(app, tab);
        await waitForValue(app.driver, focusedLabel, 'Entry 2', 'the focus on the second entry', 5000);
        expect(
          await app.driver.execute<number>('return document.querySelectorAll(".chapter-item").length'),
        ).toBeLessThan(200);
        await opensGoodBook(app);
      } finally {
        await quitApp(app).catch(() => app.stop());
      }
    },
  );
});

describe('sections far past any real book', () => {
  it.each(costlySections)(
    '$trick: shows its first text in budget and its next section as before; the good book opens after',
    async (book) => {
      const opened = await openMeasured(book);
      const { app } = opened;
      try {
        expectWithinBudget(opened);
        if (!(await sidebarOpen(app))) await openSidebar(app);
        await app.driver.click(await elementWithText(app, '.chapter-item', 'After'));
        await waitFor(
          () =>
            app.driver
              .execute<string[]>(
                "return [...document.querySelectorAll('.reader-main iframe')].map((f) => f.contentDocument?.querySelector('h1')?.textContent)",
              )
              .then((h) => h.includes('After')),
          'the next section',
        );
        await opensGoodBook(app);
      } finally {
        await quitApp(app).catch(() => app.stop());
      }
    },
  );
});

async function waitFor(check: () => Promise<boolean>, what: string, timeoutMs = 10_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!(await check().catch(() => false))) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
