// A book opened at start-up from the store file, and what the reader area shows of it.
import { copyFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, makeUserHome, saveScreenshot, waitFor, type RunningApp, type UserHome } from './app';
import { clickOn, textOf, waitForText, waitForValue } from './page';
import { seedStore, type StoreContents } from './store';

interface SeededBook {
  user: UserHome;
  /** The book's path, as stored. */
  path: string;
}

/**
 * A fresh user whose last opened book is `source` (a file to copy, or bytes), stored as
 * Documents/`name`, with `extra` keys in the store file (or those made from the book's path).
 */
export function userWithBook(
  name: string,
  source: string | Uint8Array,
  extra: StoreContents | ((path: string) => StoreContents) = {},
): SeededBook {
  const user = makeUserHome();
  const path = join(user.documents, name);
  if (typeof source === 'string') copyFileSync(source, path);
  else writeFileSync(path, source);
  seedStore(user, {
    lastOpenedBook: path,
    recentFiles: [path],
    ...(typeof extra === 'function' ? extra(path) : extra),
  });
  return { user, path };
}

/** Launches the app (`binary`, by default the build's) for `user` and waits for the toolbar to show `title`. */
export async function launchWithTitle(user: UserHome, title: string, binary?: string): Promise<RunningApp> {
  const app = await launchApp(user, binary);
  try {
    await waitForToolbarTitle(app, title);
  } catch (error) {
    saveScreenshot(`failed-title-${title.replace(/\W+/g, '-')}`, await app.driver.screenshot());
    await app.stop();
    throw error;
  }
  return app;
}

function waitForToolbarTitle(app: RunningApp, title: string, timeoutMs = 20000): Promise<void> {
  return waitForText(app.driver, '.toolbar-title', title, timeoutMs);
}

/** The navigation bar's progress text. */
export function progressText(app: RunningApp): Promise<string | null> {
  return textOf(app.driver, '.reader-nav-bar .nav-page-info');
}

/** Waits until the navigation bar's text matches `pattern`; returns the text. */
export async function waitForProgress(app: RunningApp, pattern: RegExp, timeoutMs = 20000): Promise<string> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const seen = await progressText(app);
    if (seen !== null && pattern.test(seen)) return seen;
    if (Date.now() > end)
      throw new Error(`timed out waiting for the progress text to match ${pattern} (it reads ${JSON.stringify(seen)})`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The reader area's `data-ui` attribute ("visible" or "hidden"). */
export function waitForUi(app: RunningApp, state: 'visible' | 'hidden', timeoutMs = 10000): Promise<void> {
  return waitForValue(
    app.driver,
    "return document.querySelector('.reader-main').getAttribute('data-ui')",
    state,
    `data-ui "${state}"`,
    timeoutMs,
  );
}

/** A script giving the computed opacity of the toolbar and the navigation bar. */
export const barOpacityScript = `
  const of = (selector) => getComputedStyle(document.querySelector(selector)).opacity;
  return { toolbar: of('.toolbar'), navBar: of('.reader-nav-bar') };`;

export interface ChapterEntry {
  label: string;
  depth: number;
  current: boolean;
}

/** The sidebar's chapter tree as shown: labels, nesting and the marked entry. */
export function chapterEntries(app: RunningApp): Promise<ChapterEntry[]> {
  return app.driver.execute(`
    return [...document.querySelectorAll('.chapter-panel .chapter-item')].map((item) => {
      let depth = 0;
      for (let list = item.closest('.chapter-list'); list; list = list.parentElement.closest('.chapter-list')) depth++;
      return { label: item.textContent, depth: depth - 1, current: item.classList.contains('current') };
    });`);
}

/** How many entries the chapter list's top level holds, made or not yet made (the list makes those in view). */
export function topLevelChapterCount(app: RunningApp): Promise<number> {
  return app.driver.execute(`
    const first = document.querySelector('.chapter-panel li[aria-setsize]');
    return first ? Number(first.getAttribute('aria-setsize')) : 0;`);
}

/** The label of the chapter entry marked current, or null. */
export function currentChapter(app: RunningApp): Promise<string | null> {
  return textOf(app.driver, '.chapter-panel .chapter-item.current');
}

/** The first element matching `selector` whose text is `text`, as a WebDriver element id. */
export async function elementWithText(app: RunningApp, selector: string, text: string): Promise<string> {
  const found = await app.driver.execute<Record<string, string> | null>(
    'return [...document.querySelectorAll(arguments[0])].find((el) => el.textContent === arguments[1]) ?? null',
    [selector, text],
  );
  const id = found ? Object.values(found)[0] : undefined;
  if (typeof id !== 'string') throw new Error(`no ${selector} reads "${text}"`);
  return id;
}

/** Whether the library sidebar is shown. */
export function sidebarOpen(app: RunningApp): Promise<boolean> {
  return app.driver.execute<boolean>("return !document.querySelector('aside.sidebar').classList.contains('collapsed')");
}

/** Records in the page the time of the last change of the navigation bar's text (`window.__progressChangedAt`). */
export function watchProgressChanges(app: RunningApp): Promise<void> {
  return app.driver.execute(`
    const info = document.querySelector('.reader-nav-bar .nav-page-info');
    new MutationObserver(() => { window.__progressChangedAt = Date.now(); })
      .observe(info, { childList: true, characterData: true, subtree: true });`);
}

/** Opens the library sidebar with the toolbar's toggle and waits until it has slid fully in. */
export async function openSidebar(app: RunningApp): Promise<void> {
  await clickOn(app.driver, '[aria-label="Toggle sidebar"]');
  await waitForValue(
    app.driver,
    `const aside = document.querySelector('aside.sidebar');
     return !aside.classList.contains('collapsed') && aside.getBoundingClientRect().left === 0 &&
       aside.getAnimations().every((a) => a.playState !== 'running');`,
    true,
    'the sidebar to slide in',
  );
}

/** The headings of the book that lie in the visible page. */
export function visibleHeadings(running: RunningApp): Promise<string[]> {
  return running.driver.execute(`
    const container = document.querySelector('.reader-main .epub-container');
    if (!container) return [];
    const box = container.getBoundingClientRect();
    const seen = [];
    for (const frame of container.querySelectorAll('iframe')) {
      const doc = frame.contentDocument;
      if (!doc) continue;
      const at = frame.getBoundingClientRect();
      for (const heading of doc.querySelectorAll('h1, h2, h3')) {
        const r = heading.getBoundingClientRect();
        const x = at.left + r.left + 1;
        if (r.width > 0 && x >= box.left && x < box.right) seen.push(heading.textContent.trim());
      }
    }
    return seen;`);
}

export async function waitForHeading(running: RunningApp, heading: string): Promise<void> {
  let seen: string[] = [];
  await waitFor(
    async () => (seen = await visibleHeadings(running)).includes(heading),
    15000,
    `"${heading}" on the page`,
  ).catch((error: Error) => {
    throw new Error(`${error.message} (the page shows ${JSON.stringify(seen)})`);
  });
}
