// A hostile EPUB in the real app: none of its tricks runs code, restyles the app or
// reaches a server, while its in-book links and text selection work as in any book.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hostileEpub, hostileSections, hostileTitle } from '../fixtures/epub/hostile';
import { performActions } from './harness/actions';
import { quitApp, saveScreenshot, type RunningApp } from './harness/app';
import { clickOn, settled, waitForValue } from './harness/page';
import { currentChapter, elementWithText, launchWithTitle, openSidebar, sidebarOpen, userWithBook, visibleHeadings, waitForHeading } from './harness/reader';
import { startRequestCounter, type RequestCounter } from './harness/requestCounter';
import { readStore } from './harness/store';

const appTitle = 'Lumetra E-Book Reader';
const storeKeys = ['recentFiles', 'lastOpenedBook', 'theme', 'autoHideUI', 'readerSettings', 'bookMeta', 'positions', 'dailyStats', 'lastReadingState'];

let counter: RequestCounter;
let app: RunningApp | undefined;
let book: ReturnType<typeof userWithBook>;

// What a book could change in the page: its title, the marks a script leaves, the app's look.
const pageStateScript = `
  const look = (selector) => {
    const style = getComputedStyle(document.querySelector(selector));
    return [style.display, style.backgroundColor, style.color, style.visibility].join(' ');
  };
  const frames = [...document.querySelectorAll('.reader-main iframe')];
  return {
    title: document.title,
    pwned: window.__pwned ?? null,
    marked: frames.filter((f) => f.contentDocument?.querySelector('[data-pwned]')).length,
    baseURI: document.baseURI,
    url: location.href,
    body: look('body'),
    toolbar: look('.toolbar'),
    sidebar: look('aside.sidebar'),
    navBar: look('.reader-nav-bar'),
    bg: getComputedStyle(document.documentElement).getPropertyValue('--bg'),
  };`;

async function showChapter(label: string, heading: string): Promise<void> {
  if (!(await sidebarOpen(app!))) await openSidebar(app!);
  await app!.driver.click(await elementWithText(app!, '.chapter-item', label));
  await waitForHeading(app!, heading);
}

/** Shows the chapter with the sidebar closed, once the book has been laid out again for the wider area. */
async function showChapterAlone(label: string, heading: string): Promise<void> {
  await showChapter(label, heading);
  await clickOn(app!.driver, '[aria-label="Close sidebar"]');
  await waitForValue(app!.driver, "return document.querySelector('aside.sidebar').classList.contains('collapsed')", true, 'the sidebar to close');
  await settled(app!.driver);
  await new Promise((r) => setTimeout(r, 1000));
  await waitForHeading(app!, heading);
}

/** The book frame showing `heading`, as a WebDriver element. */
async function frameShowing(heading: string): Promise<string> {
  const frame = await app!.driver.execute<Record<string, string>>(
    `return [...document.querySelectorAll('.reader-main iframe')].find((f) => f.contentDocument?.querySelector('h1')?.textContent === arguments[0])`,
    [heading],
  );
  return Object.values(frame)[0];
}

beforeAll(async () => {
  counter = await startRequestCounter();
  book = userWithBook('hostile.epub', hostileEpub(counter.origin));
  app = await launchWithTitle(book.user, hostileTitle);
  await waitForHeading(app, 'Contents');
});

afterAll(async () => {
  if (app) await quitApp(app);
  await counter?.close();
});

describe('a hostile EPUB', () => {
  it('runs no script, restyles nothing of the app and loads nothing from outside, in any of its sections', async () => {
    const before = await app!.driver.execute<Record<string, unknown>>(pageStateScript);
    expect(before).toMatchObject({ title: appTitle, pwned: null, marked: 0 });

    for (const { label, heading } of hostileSections.slice(1)) {
      await showChapter(label, heading);
      // Give loads, refreshes and handlers time to happen.
      await new Promise((r) => setTimeout(r, 1500));
      saveScreenshot(`hostile-epub-${label.replace(/\W+/g, '-').toLowerCase()}`, await app!.driver.screenshot());
      expect(await app!.driver.execute(pageStateScript), label).toEqual(before);
      expect(counter.requests(), label).toEqual([]);
    }
    // The frames hold the book's text and none of its code.
    const code = await app!.driver.execute<{ scripts: number; handlers: number; policy: string | null }>(`
      const doc = document.querySelector('.reader-main iframe').contentDocument;
      return {
        scripts: doc.querySelectorAll('script').length,
        handlers: [...doc.querySelectorAll('*')].filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).length,
        policy: doc.head.firstElementChild?.getAttribute('content') ?? null,
      };`);
    expect(code).toEqual({ scripts: 0, handlers: 0, policy: "script-src 'none'; object-src 'none'" });

    const store = readStore(book.user);
    expect(Object.keys(store).filter((key) => !storeKeys.includes(key))).toEqual([]);
    expect({ requests: counter.count(), connections: counter.connections() }).toEqual({ requests: 0, connections: 0 });
  });

  it('follows an in-book link clicked inside the frame; links that leave the book open nothing', async () => {
    await showChapterAlone('Contents', 'Contents');

    await app!.driver.switchToFrame(await frameShowing('Contents'));
    for (const id of ['script-link', 'leave-link']) await app!.driver.click(await app!.driver.findElement(`#${id}`));
    await app!.driver.switchToFrame(null);
    await new Promise((r) => setTimeout(r, 1000));
    expect(await app!.driver.url()).toBe('app://localhost/index.html');
    expect(await visibleHeadings(app!)).toContain('Contents');
    expect(await app!.driver.execute<unknown>('return window.__pwned ?? null')).toBe(null);

    await app!.driver.switchToFrame(await frameShowing('Contents'));
    await app!.driver.click(await app!.driver.findElement('#to-target'));
    await app!.driver.switchToFrame(null);
    await waitForHeading(app!, 'The Target');
    await waitForValue(app!.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", 'The Target', 'the current chapter');
    expect(await currentChapter(app!)).toBe('The Target');
    expect({ requests: counter.count(), connections: counter.connections() }).toEqual({ requests: 0, connections: 0 });
  });

  it('keeps the text selected by a pointer drag over the book', async () => {
    await showChapterAlone('Contents', 'Contents');
    const line = await app!.driver.execute<{ left: number; right: number; y: number }>(`
      const frame = [...document.querySelectorAll('.reader-main iframe')].find((f) => f.contentDocument?.getElementById('text'));
      const at = frame.getBoundingClientRect();
      const range = frame.contentDocument.createRange();
      range.selectNodeContents(frame.contentDocument.getElementById('text'));
      const r = range.getClientRects()[0];
      return { left: at.left + r.left, right: at.left + r.right, y: at.top + r.top + r.height / 2 };`);
    const point = (x: number) => ({ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(line.y) });
    await performActions(app!.driver, [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [point(line.left + 3), { type: 'pointerDown', button: 0 }, point((line.left + line.right) / 2), point(line.right - 3), { type: 'pointerUp', button: 0 }],
      },
    ]);
    const selected = await app!.driver.execute<string>(`
      const frame = [...document.querySelectorAll('.reader-main iframe')].find((f) => f.contentDocument?.getElementById('text'));
      return frame.contentWindow.getSelection().toString();`);
    saveScreenshot('hostile-epub-selection', await app!.driver.screenshot());
    expect(selected.length).toBeGreaterThan(10);
    expect('The keeper climbed the stairs every evening and lit the lamp above the sea.').toContain(selected.trim());
  });
});
