// The PDF reader in the real app: fixture documents opened at start-up from the store file,
// drawn one page at a time by PDF.js on its module worker, paged, and reopened at the saved page.
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { pressKey, wheel } from './harness/actions';
import { launchApp, makeUserHome, quitApp, saveScreenshot, type RunningApp } from './harness/app';
import { clickOn, waitForText, waitForValue } from './harness/page';
import { decodePng } from './harness/png';
import { chapterEntries, elementWithText, launchWithTitle, openSidebar, progressText, userWithBook, type ChapterEntry } from './harness/reader';
import { readStore, seedStore, waitForStore } from './harness/store';
import { bookMetaWriteDelayMs, wheelTurnIntervalMs } from '../../ui/common/timings';

const fixtures = resolve(__dirname, '../fixtures/pdf');

interface OutlineEntry {
  label: string;
  children?: OutlineEntry[];
}
const manifest = JSON.parse(readFileSync(join(fixtures, 'manifest.json'), 'utf8')) as Record<string, { title?: string; pages?: number; toc?: OutlineEntry[] }>;

function flatten(items: OutlineEntry[], depth = 0): Omit<ChapterEntry, 'current'>[] {
  return items.flatMap((item) => [{ label: item.label, depth }, ...flatten(item.children ?? [], depth + 1)]);
}

let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface Canvas {
  width: number;
  height: number;
  /** Pixels drawn darker than mid grey. */
  dark: number;
  /** A digest of the pixels, to tell pages apart. */
  digest: number;
}

function canvas(running: RunningApp): Promise<Canvas> {
  return running.driver.execute(`
    const canvas = document.querySelector('.reader-main canvas');
    if (!canvas || canvas.width === 0 || canvas.height === 0) return { width: 0, height: 0, dark: 0, digest: 0 };
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let dark = 0;
    let digest = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 384) dark++;
      digest = (digest * 31 + data[i] + data[i + 3]) % 2147483647;
    }
    return { width: canvas.width, height: canvas.height, dark, digest };`);
}

function waitForPage(running: RunningApp, page: number, count: number): Promise<void> {
  return waitForText(running.driver, '.reader-nav-bar .nav-page-info', `Page ${page} of ${count} · ${Math.round((page / count) * 100)}%`);
}

/** The drawn page, once the canvas holds one. */
async function drawnPage(running: RunningApp): Promise<Canvas> {
  let seen: Canvas | undefined;
  const end = Date.now() + 10000;
  for (;;) {
    seen = await canvas(running);
    if (seen.dark > 100) return seen;
    if (Date.now() > end) throw new Error(`the canvas stays blank: ${JSON.stringify(seen)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function prevDisabled(running: RunningApp): Promise<[boolean, boolean]> {
  return running.driver.execute("return [...document.querySelectorAll('.reader-nav-bar .nav-btn')].map((button) => button.disabled)");
}

describe('PDF reader', () => {
  it('draws the first page with its title and outline; a chosen chapter shows its page and is marked; both themes', async () => {
    const book = manifest['outline.pdf'];
    const { user, path } = userWithBook('outline.pdf', join(fixtures, 'outline.pdf'));
    app = await launchWithTitle(user, book.title!);
    await waitForPage(app, 1, 12);
    const first = await drawnPage(app);
    // Fitted whole into the page area.
    const area = await app.driver.execute<{ width: number; height: number }>(
      "const r = document.querySelector('.reader-main canvas').parentElement; return { width: r.clientWidth, height: r.clientHeight };",
    );
    expect(first.width).toBeLessThanOrEqual(area.width - 48);
    expect(first.height).toBeLessThanOrEqual(area.height - 48);
    expect(Math.min(area.width - 48 - first.width, area.height - 48 - first.height)).toBeLessThanOrEqual(1);
    expect(await prevDisabled(app)).toEqual([true, false]);
    const record = () => (readStore(user).bookMeta as Record<string, unknown> | undefined)?.[path];
    await waitForStore(user, () => (record() as { percentage?: number })?.percentage === 8, 'the percentage 8');
    expect(record()).toEqual({ title: 'Outline Sample', percentage: 8, totalPages: 12 });
    const lightPng = await app.driver.screenshot();
    saveScreenshot('pdf-light', lightPng);
    expect(decodePng(lightPng).colourAt(5, 400)).toBe('#f5f5f0');

    await openSidebar(app);
    expect((await chapterEntries(app)).map(({ label, depth }) => ({ label, depth }))).toEqual(flatten(book.toc!));
    await app.driver.click(await elementWithText(app, '.chapter-item', 'Chapter 2'));
    await waitForPage(app, 6, 12);
    await waitForValue(app.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", 'Chapter 2', 'the current chapter');
    expect((await drawnPage(app)).digest).not.toBe(first.digest);
    // Walking on: the chapter that starts on or before the page is marked.
    for (const [page, chapter] of [[7, 'Chapter 2'], [8, 'Chapter 2'], [9, 'Part Two'], [10, 'Chapter 3'], [11, 'Chapter 3'], [12, 'Section 4']] as const) {
      await clickOn(app.driver, '.nav-btn:last-child');
      await waitForPage(app, page, 12);
      await waitForValue(app.driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", chapter, `the chapter of page ${page}`);
    }
    expect(await prevDisabled(app)).toEqual([false, true]);

    await clickOn(app.driver, '[aria-label="Toggle theme"]');
    await waitForValue(app.driver, "return document.documentElement.getAttribute('data-theme')", 'dark', 'the dark theme');
    await waitForValue(
      app.driver,
      "return getComputedStyle(document.querySelector('.reader-main canvas').parentElement).backgroundColor",
      'rgb(26, 26, 26)',
      'the dark page area',
    );
    const darkPng = await app.driver.screenshot();
    saveScreenshot('pdf-dark', darkPng);
    expect(decodePng(darkPng).colourAt(5, 400)).toBe('#1a1a1a');
  });

  it(`turns pages with the buttons, the arrow keys and the wheel, at most one wheel turn per ${wheelTurnIntervalMs} ms`, async () => {
    const { user } = userWithBook('short.pdf', join(fixtures, 'short.pdf'));
    app = await launchWithTitle(user, 'Short Sample');
    await waitForPage(app, 1, 20);
    const first = await drawnPage(app);

    await clickOn(app.driver, '.nav-btn:last-child');
    await waitForPage(app, 2, 20);
    expect((await drawnPage(app)).digest).not.toBe(first.digest);
    for (const [key, page] of [['ArrowRight', 3], ['ArrowDown', 4], ['ArrowUp', 3], ['ArrowLeft', 2]] as const) {
      await pressKey(app.driver, key);
      await waitForPage(app, page, 20);
    }
    await clickOn(app.driver, '.nav-btn:first-child');
    await waitForPage(app, 1, 20);
    expect((await drawnPage(app)).digest).toBe(first.digest);

    // Each gesture starts once the lock of the one before has run out.
    const pageArea = await app.driver.findElement('.reader-main canvas');
    const unlocked = () => new Promise((r) => setTimeout(r, wheelTurnIntervalMs + 50));
    await wheel(app.driver, pageArea, 120);
    await waitForPage(app, 2, 20);
    await unlocked();
    await wheel(app.driver, pageArea, 120, 2, 50);
    await waitForPage(app, 3, 20);
    await unlocked();
    expect(await progressText(app)).toBe('Page 3 of 20 · 15%');
    await wheel(app.driver, pageArea, 120, 2, wheelTurnIntervalMs + 100);
    await waitForPage(app, 5, 20);
    await unlocked();
    await wheel(app.driver, pageArea, -120);
    await waitForPage(app, 4, 20);
    // The wheel does not scroll the page area.
    expect(await app.driver.execute("const a = document.querySelector('.reader-main canvas').parentElement; return [a.scrollTop, a.scrollLeft]")).toEqual([0, 0]);

    // The wheel over the navigation bar turns nothing.
    await unlocked();
    await wheel(app.driver, await app.driver.findElement('.reader-nav-bar'), 120);
    await new Promise((r) => setTimeout(r, 700)); // time enough for a turn to show
    expect(await progressText(app)).toBe('Page 4 of 20 · 20%');
  });

  it('saves the page, reopens there after a restart and paints the stored background around it', async () => {
    const { user, path } = userWithBook('outline.pdf', join(fixtures, 'outline.pdf'), { readerSettings: { backgroundColor: '#d6eaf0' } });
    app = await launchWithTitle(user, 'Outline Sample');
    await waitForPage(app, 1, 12);
    for (let page = 2; page <= 7; page++) {
      await pressKey(app.driver, 'ArrowRight');
      await waitForPage(app, page, 12);
    }
    await waitForStore(user, (store) => (store.positions as Record<string, unknown>)?.[path] === 7, 'page 7');
    await waitForStore(user, (store) => (store.bookMeta as Record<string, { percentage?: number }>)?.[path]?.percentage === 58, 'the percentage 58');
    const page7 = await drawnPage(app);
    expect(await quitApp(app)).toBe(0);
    app = undefined;

    app = await launchWithTitle(user, 'Outline Sample');
    await waitForPage(app, 7, 12);
    const reopened = await drawnPage(app);
    expect(reopened.digest).toBe(page7.digest);
    const png = await app.driver.screenshot();
    saveScreenshot('pdf-reopened-settings', png);
    expect(decodePng(png).colourAt(5, 400)).toBe('#d6eaf0');
  });

  it.each([
    { case: 'a PDF behind a password', file: 'locked.pdf', outside: false },
    { case: 'a text file named .pdf', file: 'not-a-pdf.pdf', outside: false },
    { case: 'a PDF outside the readable folders', file: 'plain.pdf', outside: true },
  ])('reports "Error loading PDF" for $case', async ({ file, outside }) => {
    const user = makeUserHome();
    const folder = outside ? mkdtempSync(join(tmpdir(), 'lumetra-outside-')) : user.documents;
    const path = join(folder, file);
    copyFileSync(join(fixtures, file), path);
    seedStore(user, { lastOpenedBook: path, recentFiles: [path] });
    app = await launchWithTitle(user, 'Error loading PDF');
    // Shown, never stored: the book keeps its name, past the book-record writer's delay.
    await new Promise((r) => setTimeout(r, bookMetaWriteDelayMs + 500));
    expect((readStore(user).bookMeta as Record<string, { title?: string }> | undefined)?.[path]?.title).toBeUndefined();
    // No document was opened: no navigation bar, nothing drawn.
    expect(await app.driver.execute<number>("return document.querySelectorAll('.reader-nav-bar').length")).toBe(0);
    expect((await canvas(app)).dark).toBe(0);
  });

  it('draws Japanese text whose font is not embedded, with the character maps the page serves', async () => {
    const book = manifest['japanese.pdf'];
    const { user } = userWithBook('japanese.pdf', join(fixtures, 'japanese.pdf'));
    app = await launchWithTitle(user, book.title!);
    await waitForPage(app, 1, 1);
    // The page holds nothing but that text: without the maps it stays blank.
    const drawn = await drawnPage(app);
    expect(drawn.dark).toBeGreaterThan(2000);
    saveScreenshot('pdf-japanese', await app.driver.screenshot());
    const served = await app.driver.executeAsync<number[]>(`
      const done = arguments[0];
      Promise.all(['/pdfjs/cmaps/UniJIS-UCS2-H.bcmap', '/pdfjs/standard_fonts/FoxitSerif.pfb'].map((path) =>
        fetch(path).then((r) => r.arrayBuffer()).then((b) => b.byteLength))).then(done, () => done([]));`);
    expect(served.every((length) => length > 1000)).toBe(true);
  });

  it('parses documents on a module worker from app://localhost, with no fake worker', async () => {
    const user = makeUserHome();
    const path = join(user.documents, 'plain.pdf');
    copyFileSync(join(fixtures, 'plain.pdf'), path);
    seedStore(user, { recentFiles: [path] });
    app = await launchApp(user);
    await waitForValue(app.driver, "return document.querySelectorAll('.recent-item').length", 1, 'the library entry');
    // Watch workers being made and PDF.js's warnings before the first document opens.
    await app.driver.execute(`
      window.__workers = [];
      window.__warnings = [];
      const NativeWorker = window.Worker;
      window.Worker = function (url, options) {
        const worker = new NativeWorker(url, options);
        window.__workers.push({ url: String(url), options: options ?? null });
        worker.addEventListener('error', () => window.__workers.push({ error: String(url) }));
        return worker;
      };
      for (const level of ['warn', 'log', 'error']) {
        const original = console[level].bind(console);
        console[level] = (...args) => { window.__warnings.push(args.map(String).join(' ')); original(...args); };
      }`);
    await clickOn(app.driver, '.recent-item');
    await waitForText(app.driver, '.toolbar-title', 'PDF Document', 20000);
    await waitForPage(app, 1, 3);
    await drawnPage(app);

    const seen = await app.driver.executeAsync<{
      workerSrc: string;
      workers: { url?: string; options?: unknown; error?: string }[];
      warnings: string[];
      fakeWorker: boolean;
      served: { status: number; type: string | null };
    }>(`
      const done = arguments[arguments.length - 1];
      const workerSrc = globalThis.pdfjsLib.GlobalWorkerOptions.workerSrc;
      fetch(workerSrc).then((r) => done({
        workerSrc,
        workers: window.__workers,
        warnings: window.__warnings,
        fakeWorker: 'pdfjsWorker' in globalThis,
        served: { status: r.status, type: r.headers.get('content-type') },
      }), (e) => done({ workerSrc, error: String(e) }));`);
    expect(seen.workerSrc).toMatch(/^app:\/\/localhost\/assets\/pdf\.worker-[\w-]+\.js$/);
    expect(seen.workers).toEqual([{ url: seen.workerSrc, options: { type: 'module' } }]);
    expect(seen.warnings.filter((line) => /fake worker|worker/i.test(line))).toEqual([]);
    expect(seen.fakeWorker).toBe(false);
    expect(seen.served).toEqual({ status: 200, type: 'text/javascript' });
  });

  it('a password-protected PDF opened over another PDF shows nothing of the other, and no turn saves a place for either', async () => {
    const user = makeUserHome();
    const shortPath = join(user.documents, 'short.pdf');
    const lockedPath = join(user.documents, 'locked.pdf');
    copyFileSync(join(fixtures, 'short.pdf'), shortPath);
    copyFileSync(join(fixtures, 'locked.pdf'), lockedPath);
    seedStore(user, { lastOpenedBook: shortPath, recentFiles: [shortPath, lockedPath], positions: { [shortPath]: 17 } });
    app = await launchWithTitle(user, manifest['short.pdf'].title!);
    await waitForPage(app, 17, 20);
    expect((await canvas(app)).dark).toBeGreaterThan(0);

    await openSidebar(app);
    await clickOn(app.driver, `.recent-item[title="${lockedPath}"]`);
    await waitForText(app.driver, '.toolbar-title', 'Error loading PDF');
    await clickOn(app.driver, '.sidebar-close-btn');
    await waitForValue(app.driver, "return document.querySelector('aside.sidebar').getBoundingClientRect().right <= 0", true, 'the sidebar to close');
    const png = await app.driver.screenshot();
    saveScreenshot('pdf-locked-over-another', png);
    expect(await canvas(app)).toEqual({ width: 0, height: 0, dark: 0, digest: 0 });
    expect(await app.driver.execute('return document.querySelectorAll(".reader-main canvas, .reader-nav-bar").length')).toBe(0);
    // The reader area is the plain background: no page of the book before.
    const shot = decodePng(png);
    expect(shot.colourAt(shot.width / 2, shot.height / 2)).toBe(shot.colourAt(shot.width - 10, shot.height / 2));

    await pressKey(app.driver, 'ArrowRight');
    await pressKey(app.driver, 'ArrowRight');
    await new Promise((r) => setTimeout(r, 1500));
    expect(readStore(user).positions).toEqual({ [shortPath]: 17 });
    expect(await canvas(app)).toEqual({ width: 0, height: 0, dark: 0, digest: 0 });
  });
});
