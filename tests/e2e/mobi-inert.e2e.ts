// A hostile MOBI book in the real app: none of its scripts runs, it reaches no server, and it
// changes neither the page's title, address and base, nor the store, nor the app's styles.
import { afterEach, describe, expect, it } from 'vitest';
import { hostileBook, hostileTitle } from '../fixtures/mobi/craftedBooks';
import { saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { launchWithTitle, userWithBook } from './harness/reader';
import { startRequestCounter, type RequestCounter } from './harness/requestCounter';
import { readStoreText } from './harness/store';

let app: RunningApp | undefined;
let counter: RequestCounter | undefined;

afterEach(async () => {
  await app?.stop();
  await counter?.close();
  app = counter = undefined;
});

const bookRoot = "document.querySelector('.reader-main .reader-content > div').shadowRoot";

interface PageState {
  title: string;
  /** Where a relative address of the page leads. */
  relative: string;
  ran: unknown;
  toolbar: { display: string; visibility: string; background: string; onTop: boolean };
  body: string;
  bgVariable: string;
  contentPosition: string;
  rootText: string;
}

const readPage = `
  const toolbar = document.querySelector('.toolbar');
  const style = getComputedStyle(toolbar);
  const box = toolbar.getBoundingClientRect();
  const atToolbar = document.elementFromPoint(box.left + 5, box.top + box.height / 2);
  return {
    title: document.title,
    relative: new URL('x.png', document.baseURI).href,
    ran: window.bookRan ?? null,
    toolbar: { display: style.display, visibility: style.visibility, background: style.backgroundColor, onTop: toolbar.contains(atToolbar) },
    body: getComputedStyle(document.body).backgroundColor,
    bgVariable: getComputedStyle(document.documentElement).getPropertyValue('--bg').trim(),
    contentPosition: getComputedStyle(document.querySelector('.reader-content > div')).position,
    rootText: document.getElementById('root').firstElementChild ? 'app' : 'gone',
  };`;

describe('a hostile MOBI book', () => {
  it('runs nothing, loads nothing from outside and leaves the app as it was', async () => {
    counter = await startRequestCounter();
    const { user, path } = userWithBook('hostile.mobi', hostileBook(counter.origin));
    app = await launchWithTitle(user, hostileTitle);
    const driver = app.driver;
    await waitFor(async () => /"positions"/.test(readStoreText(user) ?? ''), 15000, 'the first position save');

    // Lay every section out and let the images and media settle.
    const sections = () => driver.execute<number>(`return ${bookRoot}.querySelectorAll("[id^='chapter-']").length`);
    await waitFor(async () => (await sections()) === 3, 10000, 'every section');
    for (const share of [0.5, 1, 0]) {
      await driver.execute(
        "const c = document.querySelector('.reader-main .reader-content'); c.scrollTop = arguments[0] * (c.scrollHeight - c.clientHeight)",
        [share],
      );
      await driver.executeAsync('requestAnimationFrame(() => setTimeout(arguments[arguments.length - 1], 300))');
    }
    await waitFor(
      async () => driver.execute<boolean>(`return [...${bookRoot}.querySelectorAll('img')].every((img) => img.complete)`),
      10000,
      'the images to settle',
    );
    const svg = await driver.execute<{ width: number; loaded: boolean }>(
      `const img = ${bookRoot}.getElementById('svg-image'); return { width: img.naturalWidth, loaded: img.src.startsWith('blob:') };`,
    );
    expect(svg).toEqual({ width: 10, loaded: true }); // the book's SVG shows, as an image
    // The book's own rules apply to the book, and only there.
    const headings = await driver.execute<string[]>(`return [...${bookRoot}.querySelectorAll('h2')].map((h) => getComputedStyle(h).color)`);
    expect(headings).toEqual(['rgb(0, 128, 0)', 'rgb(0, 128, 0)']);

    // Real pointer clicks on the book's links.
    for (const id of ['js-link', 'ping-link', 'far-link']) {
      const link = await driver.execute<Record<string, string>>(`return ${bookRoot}.getElementById(arguments[0])`, [id]);
      await driver.click(Object.values(link)[0]);
    }
    await new Promise((r) => setTimeout(r, 1500)); // a load or navigation let through would show by now

    const page = await driver.execute<PageState>(readPage);
    expect(page).toEqual({
      title: 'Lumetra E-Book Reader',
      relative: 'app://localhost/x.png',
      ran: null,
      toolbar: { display: 'flex', visibility: 'visible', background: page.toolbar.background, onTop: true },
      body: 'rgb(245, 245, 240)',
      bgVariable: '#f5f5f0',
      contentPosition: 'static',
      rootText: 'app',
    });
    expect(page.toolbar.background).not.toBe('rgb(255, 0, 0)');
    expect(await driver.url()).toMatch(/^app:\/\/localhost\/index\.html(#here)?$/);
    expect(counter.requests()).toEqual([]);
    expect(counter.count()).toBe(0);
    saveScreenshot('mobi-hostile', await driver.screenshot());

    const store = JSON.parse(readStoreText(user)!) as Record<string, unknown>;
    // Only what reading writes: the book's place, record and the day's progress.
    const written = ['bookMeta', 'dailyStats', 'lastOpenedBook', 'lastReadingState', 'positions', 'recentFiles'];
    expect(Object.keys(store).filter((key) => !written.includes(key))).toEqual([]);
    expect(store.recentFiles).toEqual([path]);
    expect(store.lastOpenedBook).toBe(path);
    expect(JSON.stringify(store)).not.toMatch(/Pwned|127\.0\.0\.1/);
  });
});
