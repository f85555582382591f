import { copyFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchApp, makeUserHome, quitApp, removeFolder, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { pickInOpenDialog } from './harness/dialog';
import { boxOf, clickOn, freshScreenshot, settled, textOf, waitForText, waitForValue } from './harness/page';
import { decodePng } from './harness/png';
import { readStore, seedStore, waitForStore } from './harness/store';
import type { WebDriver } from './harness/webdriver';
import { bookMetaWriteDelayMs } from '../../ui/common/timings';

const fixtures = resolve(__dirname, '../fixtures');

interface BookRecord {
  title?: string;
  percentage?: number;
}
const productName = 'Lumetra E-Book Reader';
const placeholder = 'Open a book to start reading';

let app: RunningApp | undefined;
const homes: string[] = [];

afterEach(async () => {
  // The app ends before its HOME goes; its web process may still be writing its cache, hence the retries.
  if (app) await quitApp(app).catch(() => app?.stop());
  app = undefined;
  for (const dir of homes.splice(0)) removeFolder(dir);
});

const libraryPaths = 'return [...document.querySelectorAll(".recent-item")].map((li) => li.title)';
const libraryNames = 'return [...document.querySelectorAll(".recent-item .recent-name")].map((e) => e.textContent)';
const activePath = 'return document.querySelector(".recent-item.active")?.title ?? null';
const sidebarOpen = 'return !document.querySelector("aside.sidebar").classList.contains("collapsed")';
const activeTab = 'return document.querySelector(".sidebar-tab.active")?.textContent ?? null';
const theme = 'return document.documentElement.getAttribute("data-theme")';

function entry(path: string): string {
  return `.recent-item[title="${path}"]`;
}

// A book with chapters brings the Chapters tab up once; wait for that, then go back to the list.
async function backToLibrary(driver: WebDriver): Promise<void> {
  await waitForValue(driver, activeTab, 'Chapters', 'the Chapters tab');
  await clickOn(driver, '.sidebar-tab:first-child');
  await waitForValue(driver, activeTab, 'Library', 'the Library tab');
}

async function openThroughDialog(driver: WebDriver, path: string, title: string): Promise<void> {
  await clickOn(driver, '.open-btn');
  await pickInOpenDialog(path);
  await waitForText(driver, '.toolbar-title', title);
  await backToLibrary(driver);
}

async function useMenu(driver: WebDriver, path: string, command: 'Mark as read' | 'Remove from list'): Promise<void> {
  await clickOn(driver, `${entry(path)} .recent-item-menu-btn`);
  const index = command === 'Mark as read' ? 1 : 2;
  await clickOn(driver, `${entry(path)} .recent-item-dropdown button:nth-child(${index})`);
}

interface Palette {
  page: string;
  sidebar: string;
  sidebarBorder: string;
  toolbar: string;
}

const palettes: Record<'light' | 'dark', Palette> = {
  light: { page: '#f5f5f0', sidebar: '#e8e8e0', sidebarBorder: '#cccccc', toolbar: '#e8e8e0' },
  dark: { page: '#1a1a1a', sidebar: '#111111', sidebarBorder: '#222222', toolbar: '#2a2a2a' },
};

// Screenshots the settled page and checks its colours where the page, the sidebar and the toolbar show.
// A screenshot may still show an older frame under load, so it is taken again until it
// matches or a few seconds have passed.
async function checkColours(driver: WebDriver, name: string, palette: Palette, open: boolean): Promise<void> {
  await settled(driver);
  const toolbar = await boxOf(driver, '.toolbar');
  const sidebar = await boxOf(driver, 'aside.sidebar');
  const expected = {
    page: palette.page,
    toolbar: palette.toolbar,
    leftEdge: open ? palette.sidebar : palette.page,
    toolbarLeft: open ? palette.sidebar : palette.toolbar,
    ...(open ? { sidebarBorder: palette.sidebarBorder } : {}),
  };
  let seen = {};
  let png: Buffer = Buffer.alloc(0);
  await waitFor(
    async () => {
      png = await freshScreenshot(driver);
      const image = decodePng(png);
      const scale = image.width / toolbar.viewportWidth;
      const at = (x: number, y: number) => image.colourAt(x * scale, y * scale);
      const bottom = image.height / scale;
      seen = {
        page: at(toolbar.viewportWidth - 5, bottom - 5),
        toolbar: at(toolbar.right - 5, toolbar.top + 3),
        leftEdge: at(20, bottom - 20),
        toolbarLeft: at(20, toolbar.top + 3),
        ...(open ? { sidebarBorder: at(sidebar.right - 0.5, bottom - 20) } : {}),
      };
      return JSON.stringify(seen) === JSON.stringify(expected);
    },
    5000,
    name,
  ).catch(() => undefined);
  saveScreenshot(name, png);
  expect(seen, name).toEqual(expected);
}

// Long flows through two runs each: their own, longer limit.
describe('library', () => {
  it('opens, lists, switches, marks, removes, and comes back as left after a restart', async () => {
    const user = makeUserHome();
    homes.push(user.home);
    const epub = join(user.documents, 'lighthouse.epub');
    const pdf = join(user.documents, 'outline.pdf');
    copyFileSync(join(fixtures, 'epub/lighthouse.epub'), epub);
    copyFileSync(join(fixtures, 'pdf/outline.pdf'), pdf);

    app = await launchApp(user);
    const { driver } = app;
    await waitForValue(driver, theme, 'light', 'the stored theme');
    expect(await textOf(driver, '.reader-main')).toContain(placeholder);
    expect(await driver.execute(sidebarOpen)).toBe(true);

    // Two books through the dialog: the latest first, each shown as it opens.
    await openThroughDialog(driver, epub, 'The Lighthouse Keeper');
    await openThroughDialog(driver, pdf, 'Outline Sample');
    await waitForValue(driver, libraryPaths, [pdf, epub], 'the library, latest first');
    await waitForValue(driver, libraryNames, ['Outline Sample', 'The Lighthouse Keeper'], 'the stored titles');
    expect(await driver.execute(activePath)).toBe(pdf);
    expect(readStore(user)).toMatchObject({ recentFiles: [pdf, epub], lastOpenedBook: pdf });

    // Switching by a click keeps the order.
    await clickOn(driver, `${entry(epub)} .recent-name`);
    await waitForText(driver, '.toolbar-title', 'The Lighthouse Keeper');
    await backToLibrary(driver);
    expect(await driver.execute(libraryPaths)).toEqual([pdf, epub]);
    expect(await driver.execute(activePath)).toBe(epub);
    saveScreenshot('library-epub-open', await freshScreenshot(driver));
    await waitForStore(user, (s) => s.lastOpenedBook === epub, 'the switched-to book');

    // Mark the other book as read: 100% and a full bar, without opening it.
    await useMenu(driver, pdf, 'Mark as read');
    await waitForText(driver, `${entry(pdf)} .recent-pct`, '100%');
    expect(await driver.execute(`return document.querySelector(arguments[0]).style.width`, [`${entry(pdf)} .recent-progress-fill`])).toBe('100%');
    expect(await textOf(driver, '.toolbar-title')).toBe('The Lighthouse Keeper');
    const marked = await waitForStore(user, (s) => (s.bookMeta as Record<string, { percentage?: number }>)?.[pdf]?.percentage === 100, 'the read mark');
    expect((marked.bookMeta as Record<string, unknown>)[pdf]).toMatchObject({ title: 'Outline Sample', percentage: 100, totalPages: 12 });
    await useMenu(driver, pdf, 'Remove from list');
    expect(await textOf(driver, '[role="dialog"] #confirm-title')).toBe('Remove from list');
    await settled(driver);
    saveScreenshot('library-confirm-removal', await freshScreenshot(driver));
    await clickOn(driver, '[role="dialog"] .settings-btn.secondary');
    await waitForValue(driver, 'return document.querySelector("[role=dialog]") === null', true, 'the confirmation to close');
    expect(await driver.execute(libraryPaths)).toEqual([pdf, epub]);

    // Removing the current book after confirming shows the placeholder; its record stays.
    await useMenu(driver, epub, 'Remove from list');
    expect(await textOf(driver, '.confirm-message')).toBe('Remove this book from the library? Your reading progress will be kept.');
    await clickOn(driver, '[role="dialog"] .settings-btn.primary');
    await waitForValue(driver, libraryPaths, [pdf], 'the library without the removed book');
    await waitForText(driver, '.reader-empty', placeholder);
    expect(await textOf(driver, '.toolbar-title')).toBe(productName);
    const removed = await waitForStore(user, (s) => !('lastOpenedBook' in s), 'no last opened book');
    expect(removed.recentFiles).toEqual([pdf]);
    expect((removed.bookMeta as Record<string, unknown>)[epub]).toMatchObject({ title: 'The Lighthouse Keeper' });

    // Both themes, the sidebar open and closed.
    await checkColours(driver, 'library-light-sidebar-open', palettes.light, true);
    await clickOn(driver, '[aria-label="Close sidebar"]');
    await waitForValue(driver, sidebarOpen, false, 'the sidebar to close');
    await checkColours(driver, 'library-light-sidebar-closed', palettes.light, false);
    await clickOn(driver, '[aria-label="Toggle theme"]');
    await waitForValue(driver, theme, 'dark', 'the dark theme');
    await checkColours(driver, 'library-dark-sidebar-closed', palettes.dark, false);
    await clickOn(driver, '[aria-label="Toggle sidebar"]');
    await waitForValue(driver, sidebarOpen, true, 'the sidebar to open');
    await checkColours(driver, 'library-dark-sidebar-open', palettes.dark, true);

    await clickOn(driver, '[aria-label="Toggle auto-hide UI"]');
    await waitForStore(user, (s) => s.autoHideUI === true && s.theme === 'dark', 'the dark theme and auto-hide on');
    expect(await quitApp(app)).toBe(0);

    app = await launchApp(user);
    const again = app.driver;
    await waitForValue(again, theme, 'dark', 'the stored theme after the restart');
    await waitForValue(again, 'return document.querySelector(\'[aria-label="Toggle auto-hide UI"]\').title', 'Auto-hide UI: on (header/footer fade when idle)', 'the auto-hide flag');
    await waitForValue(again, libraryPaths, [pdf], 'the library after the restart');
    await waitForValue(again, libraryNames, ['Outline Sample'], 'the stored title');
    expect(await textOf(again, `${entry(pdf)} .recent-pct`)).toBe('100%');
    expect(await textOf(again, '.reader-empty')).toBe(placeholder);
    expect(await again.execute(sidebarOpen)).toBe(true);
  }, 120000);

  it('keeps a book from outside the user folders listed after a restart, unreadable until it is picked again', async () => {
    const user = makeUserHome();
    const outside = mkdtempSync(join(tmpdir(), 'lumetra-outside-'));
    homes.push(user.home, outside);
    const epub = join(user.documents, 'lighthouse.epub');
    const pdf = join(outside, 'outline.pdf');
    copyFileSync(join(fixtures, 'epub/lighthouse.epub'), epub);
    copyFileSync(join(fixtures, 'pdf/outline.pdf'), pdf);

    app = await launchApp(user);
    await openThroughDialog(app.driver, epub, 'The Lighthouse Keeper');
    await openThroughDialog(app.driver, pdf, 'Outline Sample');
    await waitForStore(user, (s) => (s.bookMeta as Record<string, { title?: string }>)?.[pdf]?.title === 'Outline Sample', 'the title');
    expect(await quitApp(app)).toBe(0);

    // Reopened as the last book, closed sidebar, but the pick is gone with the last run.
    app = await launchApp(user);
    const { driver } = app;
    await waitForValue(driver, sidebarOpen, false, 'the sidebar closed by the restore');
    await waitForText(driver, '.toolbar-title', 'Error loading PDF');
    await clickOn(driver, '[aria-label="Toggle sidebar"]');
    await waitForValue(driver, libraryPaths, [pdf, epub], 'the library after the restart');
    // The error title is shown, never stored: the entry keeps the book's name.
    await waitForValue(driver, libraryNames, ['Outline Sample', 'The Lighthouse Keeper'], 'the names kept');
    await new Promise((r) => setTimeout(r, bookMetaWriteDelayMs + 500)); // past the book-record writer's delay
    expect((readStore(user).bookMeta as Record<string, BookRecord>)[pdf].title).toBe('Outline Sample');

    // Chosen in the list it still fails; chosen again in the dialog it opens and goes first.
    await clickOn(driver, `${entry(epub)} .recent-name`);
    await waitForText(driver, '.toolbar-title', 'The Lighthouse Keeper');
    await backToLibrary(driver);
    await clickOn(driver, `${entry(pdf)} .recent-name`);
    await waitForText(driver, '.toolbar-title', 'Error loading PDF');
    await clickOn(driver, `${entry(epub)} .recent-name`);
    await waitForText(driver, '.toolbar-title', 'The Lighthouse Keeper');
    await backToLibrary(driver);
    await openThroughDialog(driver, pdf, 'Outline Sample');
    await waitForValue(driver, libraryPaths, [pdf, epub], 'the picked book first');
    await waitForStore(user, (s) => (s.bookMeta as Record<string, { title?: string }>)?.[pdf]?.title === 'Outline Sample', 'the title again');
  }, 120000);
});

describe('book record at exit', () => {
  it('keeps the percentage of a page turned just before the window closes', async () => {
    const user = makeUserHome();
    homes.push(user.home);
    const book = join(user.documents, 'lighthouse.epub');
    copyFileSync(join(fixtures, 'epub/lighthouse.epub'), book);
    const longWinterStart = 'epubcfi(/6/6!/4/2[the-long-winter]/2/1:0)';
    seedStore(user, { lastOpenedBook: book, recentFiles: [book], positions: { [book]: longWinterStart } });
    app = await launchApp(user);
    const { driver } = app;
    const percentage = () => driver.execute<string | null>("return document.querySelector('.nav-page-info')?.textContent.match(/(\\d+)%$/)?.[1] ?? null");
    await waitForValue(driver, "return /%$/.test(document.querySelector('.nav-page-info')?.textContent ?? '')", true, 'the percentage');
    const first = await percentage();
    await waitForStore(user, (s) => String((s.bookMeta as Record<string, BookRecord>)?.[book]?.percentage) === first, 'the first percentage');

    // Pages on until the percentage moves, then the window closes at once.
    let shown = first;
    for (let turn = 0; turn < 20 && shown === first; turn++) {
      await clickOn(driver, '.nav-btn:last-child');
      await waitFor(async () => (await percentage()) !== null, 5000, 'the progress text');
      await new Promise((r) => setTimeout(r, 150));
      shown = await percentage();
    }
    expect(shown).not.toBe(first);
    expect(await quitApp(app)).toBe(0);
    app = undefined;
    expect((readStore(user).bookMeta as Record<string, BookRecord>)[book].percentage).toBe(Number(shown));
  }, 60000);
});
