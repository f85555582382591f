// The MOBI reader in the real app: a fixture book opened at start-up from the store file,
// read in one scrolled column, its place saved and restored across a restart.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { simpleBook } from '../../ui/testing/mobiBooks';
import { longWord, wideBook, wideTitle } from '../fixtures/mobi/craftedBooks';
import { launchApp, makeUserHome, saveScreenshot, waitFor, type RunningApp, type UserHome } from './harness/app';
import { clickOn, waitForValue } from './harness/page';
import { elementWithText, openSidebar } from './harness/reader';

const fixtures = resolve(__dirname, '../fixtures/mobi');
const bookTitle = 'The Lighthouse Keeper\u2019s Log';
let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

function seedStore(user: UserHome, contents: Record<string, unknown>): void {
  mkdirSync(dirname(user.storeFile), { recursive: true });
  writeFileSync(user.storeFile, JSON.stringify(contents, null, 2));
}

function readStore(user: UserHome): Record<string, Record<string, unknown>> {
  return JSON.parse(readFileSync(user.storeFile, 'utf8'));
}

/** A user whose last opened book is `bytes`, stored as Documents/`name`. */
function userWithBook(name: string, bytes: Uint8Array | string): { user: UserHome; path: string } {
  const user = makeUserHome();
  const path = join(user.documents, name);
  if (typeof bytes === 'string') copyFileSync(bytes, path);
  else writeFileSync(path, bytes);
  seedStore(user, { lastOpenedBook: path, recentFiles: [path] });
  return { user, path };
}

async function waitForTitle(running: RunningApp, title: string): Promise<void> {
  await waitFor(
    async () => (await running.driver.execute<string>("return document.querySelector('.toolbar-title').textContent")) === title,
    20000,
    `the toolbar to show "${title}"`,
  );
}

/**
 * Waits until the view has reported its first place (saved after the save delay) and then for one
 * animation frame: the restore asked for its frame before that report, so it has run by then
 * and cannot undo a scroll of the test. Frames can be seconds apart while the app starts.
 */
async function waitForRestore(running: RunningApp, path: string): Promise<void> {
  await waitFor(async () => typeof readStore(running.user).positions?.[path] === 'number', 15000, 'the first position save');
  await running.driver.executeAsync('requestAnimationFrame(arguments[arguments.length - 1])');
}

interface Column {
  anchors: string[];
  text: string;
  imagesLoaded: boolean;
  scrollTop: number;
  range: number;
}

// The book lives in the shadow root of the column's content element.
const bookRoot = "document.querySelector('.reader-main .reader-content > div').shadowRoot";

const readColumn = `
  const column = document.querySelector('.reader-main .reader-content');
  const book = ${bookRoot};
  const images = [...book.querySelectorAll('img')];
  return {
    anchors: [...book.querySelectorAll("[id^='chapter-']")].map((el) => el.id),
    text: book.textContent,
    imagesLoaded: images.length > 0 && images.every((img) => img.complete && img.naturalWidth > 0),
    scrollTop: column.scrollTop,
    range: column.scrollHeight - column.clientHeight,
  };`;

describe('MOBI reader', () => {
  it('opens the last book at start-up, saves the scrolled place and reopens there after a restart', async () => {
    const { user, path } = userWithBook('lighthouse.mobi', join(fixtures, 'old-palmdoc.mobi'));
    app = await launchApp(user);
    await waitForTitle(app, bookTitle);

    // The sections go in progressively after the title shows: wait for the last one.
    await waitFor(async () => (await app!.driver.execute<Column>(readColumn)).anchors.length === 6, 10000, 'every section');
    let column = await app.driver.execute<Column>(readColumn);
    expect(column.anchors).toEqual(['chapter-0', 'chapter-1', 'chapter-2', 'chapter-3', 'chapter-4', 'chapter-5']);
    for (const heading of ['The First Night', 'The Storm', 'Morning', 'The log ends here.']) expect(column.text).toContain(heading);
    await waitFor(async () => (await app!.driver.execute<Column>(readColumn)).imagesLoaded, 10000, 'the book image');
    await waitForRestore(app, path);
    column = await app.driver.execute<Column>(readColumn);
    expect(readStore(user).positions[path]).toBe(0);
    expect(column.range).toBeGreaterThan(100); // the book is taller than the window

    // Scroll to some 61 % as the scroll bar would; the exact place and the whole progress reach the store file.
    const offset = Math.round(column.range * 0.6137);
    const percentage = Math.round((offset * 100) / column.range);
    const place = Math.round((offset * 1e6) / column.range) / 1e4;
    await app.driver.execute("document.querySelector('.reader-main .reader-content').scrollTop = arguments[0]", [offset]);
    await waitFor(
      async () => readStore(user).positions?.[path] === place && (readStore(user).bookMeta?.[path] as { percentage?: number })?.percentage === percentage,
      15000,
      `place ${place} and progress ${percentage} in the store file`,
    );
    expect((readStore(user).bookMeta[path] as { title?: string }).title).toBe(bookTitle);
    saveScreenshot('mobi-reader', await app.driver.screenshot());

    await app.driver.closeWindow().catch(() => undefined);
    expect(await app.exitCode()).toBe(0);
    await app.stop();

    app = await launchApp(user);
    await waitForTitle(app, bookTitle);
    await waitFor(
      async () => {
        const reopened = await app!.driver.execute<Column>(readColumn);
        return reopened.range === column.range && Math.abs(reopened.scrollTop - offset) <= 1;
      },
      15000,
      `the column to reopen at ${offset} px`,
    );
    saveScreenshot('mobi-reader-reopened', await app.driver.screenshot());
  });

  /** Launches the app on a big book stored at `place`; resolves once every section is in and the place restored. */
  async function openBigBook(place: number): Promise<{ user: UserHome; path: string; running: RunningApp }> {
    // Some 1.2 MB of text in 60 sections: more than the view shows in its first step.
    const paragraph = '<p>' + 'The keeper climbed the stairs and wound the clockwork of the lamp. '.repeat(40) + '</p>';
    const text = new TextEncoder().encode(
      '<html><head></head><body>' +
        Array.from({ length: 60 }, (_, k) => `<mbp:pagebreak/><h1>Part ${k + 1}</h1>${paragraph.repeat(7)}`).join('') +
        '</body></html>',
    );
    const records = Array.from({ length: Math.ceil(text.length / 4096) }, (_, k) => text.subarray(k * 4096, (k + 1) * 4096));
    const { user, path } = userWithBook('big.mobi', simpleBook(records, { title: 'Big Book' }));
    seedStore(user, { lastOpenedBook: path, recentFiles: [path], positions: { [path]: place } });
    const running = (app = await launchApp(user));
    await waitForTitle(running, 'Big Book');
    await waitFor(
      async () => {
        const column = await running.driver.execute<Column>(readColumn);
        return column.anchors.length === 61 && column.scrollTop > 0;
      },
      30000,
      'every section in and the place restored',
    );
    return { user, path, running };
  }

  /** Scrolls to the end of the book and waits for the last section to show there; gives the column then. */
  async function scrollToEnd(running: RunningApp): Promise<Column> {
    await running.driver.execute("const c = document.querySelector('.reader-main .reader-content'); c.scrollTop = c.scrollHeight");
    await waitFor(async () => (await running.driver.execute<Column>(readColumn)).text.includes('Part 60'), 10000, 'the last section at the end');
    return running.driver.execute<Column>(readColumn);
  }

  it('restores a stored place in a big book to the same fraction of its whole scroll range', async () => {
    const place = 73.4567;
    const { user, path, running } = await openBigBook(place);
    const column = await running.driver.execute<Column>(readColumn);
    expect(Math.abs(column.scrollTop - (place / 100) * column.range)).toBeLessThanOrEqual(1);
    // The restore's own report gives the same whole percentage and saves the place it landed on.
    await waitFor(
      async () => (readStore(user).bookMeta?.[path] as { percentage?: number })?.percentage === 73,
      15000,
      'progress 73 in the store file',
    );
    expect(Math.abs((readStore(user).positions[path] as number) - place)).toBeLessThan(0.01);

    // Sections far from the view wait outside the document at their height; the last one comes
    // back at the end of the book, and the scroll range stays what it was.
    const emptySections = `return [...${bookRoot}.querySelectorAll('.mobi-section')].filter((s) => !s.firstChild).length`;
    expect(await running.driver.execute<number>(emptySections)).toBeGreaterThan(0);
    expect((await scrollToEnd(running)).range).toBe(column.range);
  });

  it('keeps the place in a big book when the line spacing changes, and jumps to a far chapter’s start', async () => {
    const { running } = await openBigBook(40);
    const before = await running.driver.execute<Column>(readColumn);
    saveScreenshot('mobi-big-middle', await running.driver.screenshot());

    await clickOn(running.driver, 'button[aria-label="Settings"]');
    await clickOn(running.driver, "#settings-lineheight option[value='2']");
    await clickOn(running.driver, '.settings-btn.primary');
    // Every section is laid out anew in steps; the place follows each step.
    let after = before;
    await waitFor(
      async () => {
        const first = await running.driver.execute<Column>(readColumn);
        await new Promise((r) => setTimeout(r, 400));
        after = await running.driver.execute<Column>(readColumn);
        return after.range > before.range && after.range === first.range && after.scrollTop === first.scrollTop;
      },
      20000,
      'the column to settle at the new line spacing',
    );
    expect(Math.abs(after.scrollTop - 0.4 * after.range)).toBeLessThanOrEqual(2);
    // The heights kept for the sections away from the view are the new ones.
    expect((await scrollToEnd(running)).range).toBe(after.range);

    await openSidebar(running);
    await running.driver.click(await elementWithText(running, '.chapter-panel .chapter-item', 'Chapter 31'));
    const startOf31 = `const column = document.querySelector('.reader-main .reader-content');
      return Math.round(${bookRoot}.getElementById('chapter-30').getBoundingClientRect().top - column.getBoundingClientRect().top);`;
    await waitFor(async () => Math.abs(await running.driver.execute<number>(startOf31)) <= 1, 10000, 'chapter 31 at the top');
    await waitFor(async () => (await running.driver.execute<Column>(readColumn)).text.includes('Part 30'), 10000, 'chapter 31 shown: part 30 of the book');
    await clickOn(running.driver, 'button[aria-label="Close sidebar"]');
    await new Promise((r) => setTimeout(r, 500)); // the sidebar slides away
    saveScreenshot('mobi-big-jump', await running.driver.screenshot());
  });

  it('runs none of a book\u2019s scripts, and its links never leave the page', async () => {
    const filler = Array.from({ length: 40 }, (_, i) => `<p>Line ${i} of the first section.</p>`).join('');
    const markup =
      '<html><head></head><body>' +
      '<p onmouseover="window.bookRan = 1">Hostile start</p><script>window.bookRan = 2</script>' +
      '<img src="missing.png" onerror="window.bookRan = 3"><a id="js" href=" JavaScript:window.bookRan = 4">js</a>' +
      '<svg><script>window.bookRan = 5</script></svg>' +
      '<iframe srcdoc="<script>parent.bookRan = 6</script>"></iframe>' +
      `${filler}<a id="jump" filepos="0000009999">to the end</a>` +
      '<mbp:pagebreak/><p>Last section.</p>' +
      Array.from({ length: 40 }, (_, i) => `<p>Line ${i} of the last section.</p>`).join('') +
      '</body></html>';
    const { user, path } = userWithBook('hostile.mobi', simpleBook([markup], { title: 'Hostile Book' }));
    app = await launchApp(user);
    await waitForTitle(app, 'Hostile Book');
    await waitForRestore(app, path);

    await waitFor(
      async () => app!.driver.execute<boolean>(`return [...${bookRoot}.querySelectorAll('img')].every((img) => img.complete)`),
      10000,
      'the broken image to settle',
    );
    await app.driver.execute(`${bookRoot}.getElementById('js').click()`);
    await app.driver.execute(`${bookRoot}.getElementById('jump').click()`);
    await new Promise((r) => setTimeout(r, 700)); // a navigation, if any were let through, would show by now
    expect(await app.driver.url()).toBe('app://localhost/index.html');
    const seen = await app.driver.execute<{ ran: unknown; scripts: number; handlers: number }>(`
      const column = ${bookRoot};
      return {
        ran: window.bookRan ?? null,
        scripts: column.querySelectorAll('script').length,
        handlers: [...column.querySelectorAll('*')].filter((el) => [...el.attributes].some((a) => a.name.startsWith('on'))).length,
      };`);
    expect(seen).toEqual({ ran: null, scripts: 0, handlers: 0 });
  });

  it('keeps wide content inside a column no wider than the 600 px window, and jumps to a chapter straight down', async () => {
    const { user } = userWithBook('wide.mobi', wideBook());
    app = await launchApp(user);
    await waitForTitle(app, wideTitle);
    const measure = `
      const main = document.querySelector('.reader-main');
      const column = main.querySelector('.reader-content');
      const book = ${bookRoot};
      const box = (el) => el.getBoundingClientRect();
      const word = book.getElementById('long-word');
      return {
        window: window.innerWidth,
        main: Math.round(box(main).width),
        column: { left: Math.round(box(column).left), right: Math.round(box(column).right) },
        sections: [...book.querySelectorAll('.mobi-section')].map((s) => Math.round(box(s).right)),
        wordWraps: word.textContent.length === ${longWord.length} && word.scrollWidth <= word.clientWidth && box(word).height > 40,
        image: Math.round(box(book.querySelector('img')).right),
        sideways: [main.scrollLeft, column.scrollLeft, document.scrollingElement.scrollLeft],
        top: column.scrollTop,
        chapter3: Math.round(box(book.getElementById('chapter-2')).top - box(column).top),
      };`;
    await waitForValue(
      app.driver,
      `const book = ${bookRoot}; return ['#long-word', 'img', '#chapter-2'].every((selector) => book?.querySelector(selector));`,
      true,
      'the measured sections in the column',
    );
    type Measures = { window: number; main: number; column: { left: number; right: number }; sections: number[]; wordWraps: boolean; image: number; sideways: number[]; top: number; chapter3: number };
    const before = await app.driver.execute<Measures>(measure);
    expect(before.window).toBe(600);
    expect(before.column.left).toBeGreaterThanOrEqual(0);
    expect(before.column.right).toBeLessThanOrEqual(before.main);
    for (const right of before.sections) expect(right).toBeLessThanOrEqual(before.column.right);
    expect(before.wordWraps).toBe(true);
    expect(before.image).toBeLessThanOrEqual(before.column.right);

    await openSidebar(app);
    await app.driver.click(await elementWithText(app, '.chapter-panel .chapter-item', 'Chapter 3'));
    await waitFor(async () => Math.abs((await app!.driver.execute<Measures>(measure)).chapter3) <= 1, 10000, 'chapter 3 at the top');
    const after = await app.driver.execute<Measures>(measure);
    expect(after.sideways).toEqual([0, 0, 0]);
    expect(after.top).toBeGreaterThan(0);
    saveScreenshot('mobi-wide', await app.driver.screenshot());
  });
});

describe('MOBI reader with KF8 books', () => {
  it.each([
    ['combined.mobi', 6],
    ['kf8.mobi', 5],
  ])('shows the text and images of %s', async (name, sections) => {
    const { user } = userWithBook(name, join(fixtures, name));
    app = await launchApp(user);
    await waitForTitle(app, bookTitle);
    await waitFor(async () => (await app!.driver.execute<Column>(readColumn)).anchors.length === sections, 10000, 'every section');
    const column = await app.driver.execute<Column>(readColumn);
    expect(column.anchors).toHaveLength(sections);
    for (const text of ['The First Night', 'Keep it burning', 'the light holds', 'The log ends here.']) expect(column.text).toContain(text);
    await waitFor(async () => (await app!.driver.execute<Column>(readColumn)).imagesLoaded, 10000, 'the book image');
    saveScreenshot(`mobi-${name.replace('.mobi', '')}`, await app.driver.screenshot());
  });
});
