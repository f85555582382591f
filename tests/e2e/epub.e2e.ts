// The EPUB reader in the real app: fixture books opened at start-up from the store file,
// paged with the buttons, the keys and the wheel, themed, and reopened at the saved place.
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { clickAt, moveMouse, pressKey, wheel } from './harness/actions';
import { makeUserHome, quitApp, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { clickOn, settled, waitForValue } from './harness/page';
import { decodePng } from './harness/png';
import {
  barOpacityScript,
  chapterEntries,
  elementWithText,
  launchWithTitle,
  openSidebar,
  progressText,
  sidebarOpen,
  userWithBook,
  visibleHeadings,
  waitForHeading,
  waitForProgress,
  waitForUi,
  watchProgressChanges,
  type ChapterEntry,
} from './harness/reader';
import { readStore, seedStore, waitForStore } from './harness/store';
import { autoHideDelayMs, bookMetaWriteDelayMs, positionSaveDelayMs, wheelTurnIntervalMs } from '../../ui/common/timings';

const fixtures = resolve(__dirname, '../fixtures/epub');

interface ManifestEntry {
  id: string;
  label: string;
  children?: ManifestEntry[];
}
const manifest = JSON.parse(readFileSync(join(fixtures, 'manifest.json'), 'utf8')) as {
  books: { file: string; title: string; toc: ManifestEntry[] }[];
};

function flatten(items: ManifestEntry[], depth = 0): Omit<ChapterEntry, 'current'>[] {
  return items.flatMap((item) => [{ label: item.label, depth }, ...flatten(item.children ?? [], depth + 1)]);
}

const lighthouse = { file: join(fixtures, 'lighthouse.epub'), title: 'The Lighthouse Keeper' };
// The first page of the long second chapter, and of the third, as epub.js writes them.
const longWinterStart = 'epubcfi(/6/6!/4/2[the-long-winter]/2/1:0)';
const reliefStart = 'epubcfi(/6/8!/4/2[the-relief]/2/1:0)';
// Section pages and the percentage, once the locations exist.
const fullProgress = /^\d+ \/ \d+ · \d+%$/;

let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface FrameLook {
  sandbox: (string | null)[];
  themeText: string | null;
  htmlBackground: string;
  htmlFontSize: string;
  textColour: string;
  fontFamily: string;
  lineHeight: string;
  fontSize: string;
}

/** How the displayed book document is styled, and how its frames are sandboxed. */
function frameLook(running: RunningApp): Promise<FrameLook> {
  return running.driver.execute(`
    const frames = [...document.querySelectorAll('.reader-main iframe')];
    const doc = frames[0].contentDocument;
    const style = (el) => doc.defaultView.getComputedStyle(el);
    const paragraph = doc.querySelector('p') ?? doc.body;
    return {
      sandbox: frames.map((frame) => frame.getAttribute('sandbox')),
      themeText: doc.getElementById('__epub_theme__')?.textContent ?? null,
      htmlBackground: style(doc.documentElement).backgroundColor,
      htmlFontSize: style(doc.documentElement).fontSize,
      textColour: style(paragraph).color,
      fontFamily: style(paragraph).fontFamily,
      lineHeight: style(paragraph).lineHeight,
      fontSize: style(paragraph).fontSize,
    };`);
}

/** Launches `user`'s app and waits for the book and its exact percentage. */
async function openLighthouse(user: ReturnType<typeof makeUserHome>): Promise<RunningApp> {
  const running = await launchWithTitle(user, lighthouse.title);
  await waitForProgress(running, fullProgress);
  return running;
}

describe('EPUB reader', () => {
  it.each([
    { file: 'lighthouse.epub', choose: 'The Storm', heading: 'The Storm', marked: 'The Long Winter' },
    { file: 'garden.epub', choose: 'Water', heading: 'Water', marked: 'Water' },
  ])('shows the title and the chapters of $file; a chosen chapter is shown and marked; a click in the book closes the sidebar', async ({ file, choose, heading, marked }) => {
    const book = manifest.books.find((entry) => entry.file === file)!;
    const { user, path } = userWithBook(file, join(fixtures, file));
    app = await launchWithTitle(user, book.title);
    await waitForStore(user, (store) => (store.bookMeta as Record<string, { title?: string }>)?.[path]?.title === book.title, 'the book title');

    // The book's frames run the page's listeners; the book's own scripts are taken out.
    await waitForHeading(app, book.title);
    const look = await frameLook(app);
    expect(look.sandbox.length).toBeGreaterThan(0);
    for (const sandbox of look.sandbox) expect(sandbox).toBe('allow-same-origin allow-scripts');

    expect(await sidebarOpen(app)).toBe(false);
    await openSidebar(app);
    expect(await app.driver.execute("return document.querySelector('.sidebar-tab.active').textContent")).toBe('Chapters');
    expect((await chapterEntries(app)).map(({ label, depth }) => ({ label, depth }))).toEqual(flatten(book.toc));

    await app.driver.click(await elementWithText(app, '.chapter-item', choose));
    await waitForHeading(app, heading);
    await waitForValue(app.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", marked, 'the current chapter');
    expect((await chapterEntries(app)).filter((entry) => entry.current)).toHaveLength(1);
    expect(await sidebarOpen(app)).toBe(true);
    saveScreenshot(`epub-${file.replace('.epub', '')}-chapter`, await app.driver.screenshot());

    // A click in the book, beside the sidebar, closes it.
    const area = await app.driver.execute<{ x: number; y: number }>(`
      const r = document.querySelector('.reader-main .epub-container').getBoundingClientRect();
      return { x: r.right - 60, y: (r.top + r.bottom) / 2 };`);
    await clickAt(app.driver, area.x, area.y);
    await waitForValue(app.driver, "return document.querySelector('aside.sidebar').classList.contains('collapsed')", true, 'the sidebar to close');
  });

  it(`turns pages with the buttons, the arrow keys and the wheel, at most one wheel turn per ${wheelTurnIntervalMs} ms`, async () => {
    const { user } = userWithBook('lighthouse.epub', lighthouse.file, (path) => ({ positions: { [path]: reliefStart } }));
    app = await openLighthouse(user);
    await waitForHeading(app, 'The Relief');
    await waitForValue(app.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", 'The Relief', 'the current chapter');
    const pages = async (expected: string) => {
      const text = await waitForProgress(app!, new RegExp(`^${expected} · \\d+%$`));
      return Number(text.match(/(\d+)%$/)![1]);
    };
    const startPercent = await pages('1 / 1');

    // Back from the first page of a chapter lands on the last page of the one before.
    await clickOn(app.driver, '.nav-btn:first-child');
    const lastOfLong = (await waitForProgress(app, /^(\d\d+) \/ \1 · \d+%$/)).match(/^(\d+) \/ (\d+)/)!;
    const total = Number(lastOfLong[2]);
    expect(total).toBeGreaterThan(10);
    await waitForValue(app.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", 'The Long Winter', 'the current chapter');
    saveScreenshot('epub-last-page-of-long-chapter', await app.driver.screenshot());

    await pressKey(app.driver, 'ArrowLeft');
    await pages(`${total - 1} / ${total}`);
    await pressKey(app.driver, 'ArrowRight');
    await pages(`${total} / ${total}`);
    await clickOn(app.driver, '.nav-btn:last-child');
    expect(await pages('1 / 1')).toBe(startPercent);
    await waitForHeading(app, 'The Relief');
    await clickOn(app.driver, '.nav-btn:first-child');
    const atEnd = await pages(`${total} / ${total}`);
    expect(atEnd).toBeLessThan(startPercent);

    // Each gesture starts once the lock of the one before has run out.
    const book = await app.driver.findElement('.reader-main .epub-container');
    const unlocked = () => new Promise((r) => setTimeout(r, wheelTurnIntervalMs + 50));
    await wheel(app.driver, book, -120);
    await pages(`${total - 1} / ${total}`);
    // Two notches 50 ms apart turn one page; 100 ms more than the interval apart, two.
    await unlocked();
    await wheel(app.driver, book, -120, 2, 50);
    await pages(`${total - 2} / ${total}`);
    await unlocked();
    expect(await progressText(app)).toMatch(new RegExp(`^${total - 2} / ${total} · `));
    await wheel(app.driver, book, -120, 2, wheelTurnIntervalMs + 100);
    await pages(`${total - 4} / ${total}`);
    await unlocked();
    await wheel(app.driver, book, 120);
    await pages(`${total - 3} / ${total}`);

    // The wheel over the navigation bar turns nothing.
    await unlocked();
    await wheel(app.driver, await app.driver.findElement('.reader-nav-bar'), 120);
    await new Promise((r) => setTimeout(r, 700)); // time enough for a turn to show
    expect(await progressText(app)).toMatch(new RegExp(`^${total - 3} / ${total} · `));
  });

  it(`saves the place ${positionSaveDelayMs} ms after a move and reopens there after a restart`, async () => {
    const { user, path } = userWithBook('lighthouse.epub', lighthouse.file, (book) => ({ positions: { [book]: longWinterStart } }));
    app = await openLighthouse(user);
    await waitForProgress(app, /^1 \/ \d+ · /);
    await watchProgressChanges(app);

    for (let page = 2; page <= 4; page++) {
      await clickOn(app.driver, '.nav-btn:last-child');
      await waitForProgress(app, new RegExp(`^${page} / \\d+ · \\d+%$`));
    }
    const movedAt = await app.driver.execute<number>('return window.__progressChangedAt');
    // Earlier pages may be saved while the later ones are turned; the last save follows the last move.
    await waitFor(async () => Date.now() - movedAt > positionSaveDelayMs + 1000, 3000, 'the last save');
    const saved = (readStore(user).positions as Record<string, string>)[path];
    expect(saved).toMatch(/^epubcfi\(\/6\/6!.+\)$/);
    expect(saved).not.toBe(longWinterStart);
    const shown = await progressText(app);
    const headings = await visibleHeadings(app);
    expect(await quitApp(app)).toBe(0);
    app = undefined;

    app = await openLighthouse(user);
    await waitForProgress(app, new RegExp(`^${shown!.replace(/[/]/g, '\\/')}$`));
    expect(await visibleHeadings(app)).toEqual(headings);
  });

  it(`writes a new place to the store no sooner than ${positionSaveDelayMs} ms after the move`, async () => {
    const { user, path } = userWithBook('lighthouse.epub', lighthouse.file, (book) => ({ positions: { [book]: longWinterStart } }));
    app = await openLighthouse(user);
    await waitForProgress(app, /^1 \/ \d+ · /);
    await waitFor(async () => (readStore(user).positions as Record<string, unknown>)?.[path] === longWinterStart, 5000, 'the start place');
    await watchProgressChanges(app);

    await pressKey(app.driver, 'ArrowRight');
    let savedAt = 0;
    await waitFor(
      async () => {
        if ((readStore(user).positions as Record<string, unknown>)?.[path] === longWinterStart) return false;
        savedAt = Date.now();
        return true;
      },
      10000,
      'the new place in the store file',
    );
    const movedAt = await app.driver.execute<number>('return window.__progressChangedAt');
    expect(await progressText(app)).toMatch(/^2 \/ \d+ · \d+%$/);
    // The page's clock and ours are the same clock; polling only makes the gap look longer.
    expect(savedAt - movedAt).toBeGreaterThanOrEqual(positionSaveDelayMs - 50);
    expect(savedAt - movedAt).toBeLessThan(positionSaveDelayMs + 2500);
  });

  it('re-themes the book when the theme is switched, and themes chapters loaded later', async () => {
    const { user } = userWithBook('lighthouse.epub', lighthouse.file, (book) => ({ positions: { [book]: longWinterStart } }));
    app = await openLighthouse(user);
    await waitForHeading(app, 'The Long Winter');
    const light = await frameLook(app);
    expect(light.themeText).toBe(
      'html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;}body *{color:#1a1a1a!important;background-color:transparent!important}',
    );
    expect([light.htmlBackground, light.textColour]).toEqual(['rgb(245, 245, 240)', 'rgb(26, 26, 26)']);
    const place = await progressText(app);
    const lightPng = await app.driver.screenshot();
    saveScreenshot('epub-light', lightPng);
    let shot = decodePng(lightPng);
    expect(shot.colourAt(5, shot.height / 2)).toBe('#f5f5f0');

    await clickOn(app.driver, '[aria-label="Toggle theme"]');
    await waitForValue(
      app.driver,
      `const doc = document.querySelector('.reader-main iframe').contentDocument;
       return doc.defaultView.getComputedStyle(doc.querySelector('p')).color;`,
      'rgb(232, 232, 224)',
      'the book text in the dark colour',
    );
    const dark = await frameLook(app);
    expect(dark.htmlBackground).toBe('rgb(26, 26, 26)');
    expect(dark.themeText).toContain('background-color:#1a1a1a!important;color:#e8e8e0!important;');
    await waitForStore(user, (store) => store.theme === 'dark', 'the dark theme');
    // The same place is shown again.
    await waitForProgress(app, new RegExp(`^${place!.replace(/[/]/g, '\\/')}$`));
    await settled(app.driver);
    const png = await app.driver.screenshot();
    saveScreenshot('epub-dark', png);
    shot = decodePng(png);
    expect(shot.colourAt(5, shot.height / 2)).toBe('#1a1a1a');

    // A chapter loaded after the switch gets the dark theme too.
    await openSidebar(app);
    await app.driver.click(await elementWithText(app, '.chapter-item', 'Epilogue'));
    await waitForHeading(app, 'Epilogue');
    expect((await frameLook(app)).textColour).toBe('rgb(232, 232, 224)');
  });

  it('applies the stored reader settings to the book documents', async () => {
    const readerSettings = { backgroundColor: '#f0e6d2', fontColor: '#5b3a29', fontFamily: 'Georgia, serif', fontSize: 120, lineHeight: 1.8 };
    const { user } = userWithBook('lighthouse.epub', lighthouse.file, (book) => ({ positions: { [book]: longWinterStart }, readerSettings }));
    app = await openLighthouse(user);
    await waitForHeading(app, 'The Long Winter');
    await waitForValue(
      app.driver,
      `const doc = document.querySelector('.reader-main iframe').contentDocument;
       return doc.defaultView.getComputedStyle(doc.documentElement).backgroundColor;`,
      'rgb(240, 230, 210)',
      'the book background',
    );
    const look = await frameLook(app);
    expect(look.textColour).toBe('rgb(91, 58, 41)');
    expect(look.fontFamily).toMatch(/^"?Georgia"?, serif$/);
    expect(parseFloat(look.htmlFontSize)).toBeCloseTo(19.2, 3);
    // The size scales the root once; body text takes it as it is; the line height follows it.
    expect(parseFloat(look.fontSize)).toBeCloseTo(19.2, 1);
    expect(parseFloat(look.lineHeight)).toBeCloseTo(parseFloat(look.fontSize) * 1.8, 0);
    const png = await app.driver.screenshot();
    saveScreenshot('epub-settings', png);
    const shot = decodePng(png);
    expect(shot.colourAt(5, shot.height / 2)).toBe('#f0e6d2');
  });

  it(`with auto-hide on, fades the bars ${autoHideDelayMs} ms after the last mouse movement and brings them back on a movement over the book`, async () => {
    const { user } = userWithBook('lighthouse.epub', lighthouse.file, (book) => ({ positions: { [book]: longWinterStart }, autoHideUI: true }));
    app = await openLighthouse(user);
    await app.driver.execute(`
      const main = document.querySelector('.reader-main');
      // A movement over the book reaches the page as the frame's "epub-mousemove" message.
      window.addEventListener('message', (event) => {
        if (event.data?.type === 'epub-mousemove') window.__movedAt = Date.now();
      });
      window.addEventListener('mousemove', () => { window.__movedAt = Date.now(); }, true);
      new MutationObserver(() => { window.__uiChangedAt = Date.now(); })
        .observe(main, { attributes: true, attributeFilter: ['data-ui'] });`);
    const book = await app.driver.findElement('.reader-main .epub-container');
    await moveMouse(app.driver, book, -40, -40);
    await moveMouse(app.driver, book, 40, 40);
    await waitForUi(app, 'visible');
    const movedAt = await app.driver.execute<number | null>('return window.__movedAt ?? null');
    expect(movedAt).not.toBe(null); // the movement over the book reached the page

    await waitForUi(app, 'hidden', 8000);
    // The delay runs from the last movement the page saw.
    const { hiddenAt, lastMovedAt } = await app.driver.execute<{ hiddenAt: number; lastMovedAt: number }>(
      'return { hiddenAt: window.__uiChangedAt, lastMovedAt: window.__movedAt }',
    );
    expect(hiddenAt - lastMovedAt).toBeGreaterThanOrEqual(autoHideDelayMs - 100);
    // Late, under load, by less than the delay itself; a doubled or wrong delay still fails.
    expect(hiddenAt - lastMovedAt).toBeLessThan(2 * autoHideDelayMs);
    await waitForValue(app.driver, barOpacityScript, { toolbar: '0', navBar: '0' }, 'the bars to fade out');
    saveScreenshot('epub-bars-hidden', await app.driver.screenshot());

    await moveMouse(app.driver, book, 10, 10);
    await waitForUi(app, 'visible', 3000);
    await waitForValue(app.driver, barOpacityScript, { toolbar: '1', navBar: '1' }, 'the bars to come back');
  });

  it.each([
    { case: 'a text file named .epub', place: 'documents' as const, bytes: 'This is not an EPUB book.\n' },
    { case: 'a book outside the readable folders', place: 'outside' as const, bytes: null },
  ])('reports "Error loading book" for $case', async ({ place, bytes }) => {
    const user = makeUserHome();
    const folder = place === 'documents' ? user.documents : mkdtempSync(join(tmpdir(), 'lumetra-outside-'));
    const path = join(folder, 'book.epub');
    if (bytes === null) copyFileSync(lighthouse.file, path);
    else writeFileSync(path, bytes);
    seedStore(user, { lastOpenedBook: path, recentFiles: [path] });
    app = await launchWithTitle(user, 'Error loading book');
    // Shown, never stored: the book keeps its name, past the book-record writer's delay.
    await new Promise((r) => setTimeout(r, bookMetaWriteDelayMs + 500));
    expect((readStore(user).bookMeta as Record<string, { title?: string }> | undefined)?.[path]?.title).toBeUndefined();
    // The bar stays, and its buttons do nothing.
    await clickOn(app.driver, '.nav-btn:last-child');
    expect(await app.driver.execute<number>("return document.querySelectorAll('.reader-main iframe').length")).toBe(0);
  });
});

describe('EPUB shapes that real books take', () => {
  const garden = 'Notes on Small Gardens';

  it('pages through a book whose spine items carry a fragment, into its last chapter', async () => {
    const { user } = userWithBook('fragments.epub', join(fixtures, 'fragment-hrefs.epub'));
    app = await launchWithTitle(user, garden);
    await waitForProgress(app, fullProgress);
    const seen = new Set<string>();
    for (let turn = 0; turn < 40 && !seen.has('Harvest'); turn++) {
      await clickOn(app.driver, '.nav-btn:last-child');
      await new Promise((r) => setTimeout(r, 350));
      for (const heading of await visibleHeadings(app)) seen.add(heading);
    }
    expect([...seen]).toEqual(expect.arrayContaining(['Soil', 'Seeds', 'Water', 'Harvest']));
    expect(await progressText(app)).toMatch(fullProgress);
    saveScreenshot('epub-fragment-hrefs-last-chapter', await app.driver.screenshot());
  });

  it('lists every contents entry, nested, when the entries share one id, and marks one', async () => {
    const { user } = userWithBook('shared-ids.epub', join(fixtures, 'shared-ids.epub'));
    app = await launchWithTitle(user, garden);
    await waitForHeading(app, garden);
    await openSidebar(app);
    const entries = manifest.books.find((book) => book.file === 'shared-ids.epub')!.toc;
    expect((await chapterEntries(app)).map(({ label, depth }) => ({ label, depth }))).toEqual(flatten(entries));
    await app.driver.click(await elementWithText(app, '.chapter-item', 'Water'));
    await waitForHeading(app, 'Water');
    await waitForValue(app.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", 'Water', 'the current chapter');
    expect((await chapterEntries(app)).filter((entry) => entry.current)).toHaveLength(1);
  });
});
