// How the reader prepares a book's files before its frames show them, in the real app:
// entity bombs cost bounded time and memory, the section policy governs every markup
// shape, UTF-16 and SVG sections read, obfuscated fonts and the listed font options draw.
import { copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  encodedSections,
  encodingsBook,
  fontFaces,
  headShapes,
  headShapesBook,
  hostileBooks,
  obfuscatedFontsBook,
  plainBook,
  type HostileBook,
} from '../fixtures/epub/craftedBooks';
import { launchApp, quitApp, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { fontFamilyOptions } from '../../ui/settings/options';
import { samplePeakAnon } from './harness/memory';
import { clickOn, textOf, waitForText, waitForValue } from './harness/page';
import { elementWithText, launchWithTitle, openSidebar, sidebarOpen, userWithBook, visibleHeadings, waitForHeading } from './harness/reader';

const fixtures = join(__dirname, '../fixtures/epub');
const goodBook = { file: 'lighthouse.epub', title: 'The Lighthouse Keeper' };
// Past this the app is stopped: a bomb must not take the machine with it.
const memoryCapMiB = 2048;
const openLimitMs = 20000;
const activeTab = "return document.querySelector('.sidebar-tab.active')?.textContent ?? null";

async function showChapter(app: RunningApp, label: string, heading: string): Promise<void> {
  if (!(await sidebarOpen(app))) await openSidebar(app);
  await app.driver.click(await elementWithText(app, '.chapter-item', label));
  await waitForHeading(app, heading);
}

/** A script's value in the book frame whose first heading reads `heading` (the frame is `frame`, its document `doc`). */
function inFrame<T>(app: RunningApp, heading: string, body: string): Promise<T> {
  return app.driver.execute<T>(
    `const frame = [...document.querySelectorAll('.reader-main iframe')].find((f) => f.contentDocument?.querySelector('h1')?.textContent === arguments[0]);
     if (!frame) return null;
     const doc = frame.contentDocument;
     return (async () => { ${body} })();`,
    [heading],
  );
}

interface Opened {
  ms: number;
  peakMiB: number;
  title: string | null;
  shown: boolean;
}

// Launches a user whose last book is `book` and whose library also holds the good book;
// measures the time to the book's first page (or its error) and the peak memory on the way.
async function openMeasured(book: HostileBook): Promise<{ app: RunningApp | undefined; opened: Opened }> {
  const seeded = userWithBook('crafted.epub', book.bytes(), (path) => ({ recentFiles: [path, join(dirname(path), goodBook.file)] }));
  copyFileSync(join(fixtures, goodBook.file), join(seeded.user.documents, goodBook.file));
  const app = await launchApp(seeded.user);
  const sampler = samplePeakAnon(app);
  const started = Date.now();
  let title: string | null = null;
  let shown = false;
  let stopped = false;
  // A page busy expanding entities answers no WebDriver command: the cap and the deadline
  // are kept here, apart from the page.
  let deadline: ReturnType<typeof setTimeout> | undefined;
  const overrun = new Promise<void>((resolve) => {
    const watchdog = setInterval(() => {
      if (sampler.peakMiB() > memoryCapMiB) stopped = true;
      if (stopped || Date.now() - started > openLimitMs) {
        clearInterval(watchdog);
        resolve();
      }
    }, 100);
    deadline = setTimeout(() => clearInterval(watchdog), openLimitMs + 1000);
  });
  const opening = waitFor(
    async () => {
      title = await textOf(app.driver, '.toolbar-title').catch(() => null);
      if (title === 'Error loading book') return true;
      shown = title === book.title && (await visibleHeadings(app)).includes(book.heading);
      return shown;
    },
    openLimitMs,
    `"${book.heading}" or the load error`,
  ).catch(() => undefined);
  await Promise.race([opening, overrun]);
  clearTimeout(deadline);
  const ms = Date.now() - started;
  const opened = { ms, peakMiB: Math.round(sampler.stop()), title, shown: shown && ms < openLimitMs };
  console.log(`[measure] ${book.trick}: ${opened.ms} ms, peak ${opened.peakMiB} MiB${stopped ? ' (stopped at the cap)' : ''}, title ${JSON.stringify(title)}, shown ${opened.shown}`);
  if (!opened.shown) {
    await app.stop();
    return { app: undefined, opened };
  }
  return { app, opened };
}

describe('books whose XML declares entities', () => {
  let baseline: Opened;

  beforeAll(async () => {
    const { app, opened } = await openMeasured(plainBook);
    baseline = opened;
    if (app) await quitApp(app);
    expect(baseline.shown).toBe(true);
  });

  it.each(hostileBooks)('$trick: opens in bounded time and memory; the good book opens afterwards', async (book) => {
    const { app, opened } = await openMeasured(book);
    try {
      expect(opened.shown, `shown within ${openLimitMs} ms and ${memoryCapMiB} MiB`).toBe(true);
      expect(opened.ms).toBeLessThan(Math.max(10000, baseline.ms + 5000));
      expect(opened.peakMiB).toBeLessThan(baseline.peakMiB + 96);
      // The app still answers and opens a good book from its library.
      if (!(await sidebarOpen(app!))) await openSidebar(app!);
      // The book's chapters bring their tab up once; then back to the library.
      await waitForValue(app!.driver, activeTab, 'Chapters', 'the Chapters tab');
      await clickOn(app!.driver, '.sidebar-tab:first-child');
      await waitForValue(app!.driver, activeTab, 'Library', 'the Library tab');
      await clickOn(app!.driver, `.recent-item[title$="${goodBook.file}"]`);
      await waitForText(app!.driver, '.toolbar-title', goodBook.title, 10000).catch(async (error) => {
        saveScreenshot(`epub-content-after-${book.title.replace(/\W+/g, '-')}`, await app!.driver.screenshot());
        throw error;
      });
      await waitForHeading(app!, goodBook.title);
    } finally {
      if (app) await quitApp(app);
    }
  });
});

describe('sections shaped unusually', () => {
  let app: RunningApp | undefined;
  afterAll(async () => {
    await app?.stop();
  });

  it('puts the section policy in force in every markup shape; no inline script runs', async () => {
    app = await launchWithTitle(userWithBook('shapes.epub', headShapesBook()).user, 'Head Shapes');
    for (const { label } of headShapes) {
      await showChapter(app, label, label);
      const found = await inFrame<{ first: string | null; inHead: boolean; scripts: number; blocked: string | null }>(
        app,
        label,
        `const meta = doc.querySelector('meta[http-equiv="Content-Security-Policy"]');
         // A script from the app's own origin: the page's policy allows it, only the section's forbids it.
         const blocked = await new Promise((resolve) => {
           doc.addEventListener('securitypolicyviolation', (e) => resolve(e.originalPolicy), { once: true });
           const probe = doc.createElement('script');
           probe.src = '/assets/probe-' + Date.now() + '.js';
           doc.head.appendChild(probe);
           setTimeout(() => resolve(null), 2000);
         });
         return {
           first: doc.head.firstElementChild === meta ? meta.getAttribute('content') : doc.head.firstElementChild?.outerHTML ?? null,
           inHead: doc.head.contains(meta),
           scripts: doc.querySelectorAll('script:not([src^="/assets/probe-"])').length,
           blocked,
         };`,
      );
      expect(found, label).toEqual({ first: "script-src 'none'; object-src 'none'", inHead: true, scripts: 0, blocked: "script-src 'none'; object-src 'none'" });
    }
    expect(await app.driver.execute('return window.__pwned ?? null')).toBe(null);
  });

  it('reads UTF-16 sections and shows an SVG section as a page between the others', async () => {
    await app?.stop();
    app = await launchWithTitle(userWithBook('encodings.epub', encodingsBook()).user, 'Encodings');
    const next = () => clickOn(app!.driver, '.reader-nav-bar .nav-btn:last-child');
    for (const { label, text } of encodedSections.slice(0, 2)) {
      await showChapter(app, label, label);
      expect(await inFrame(app, label, 'return doc.body.textContent')).toContain(text);
    }
    await clickOn(app.driver, '[aria-label="Close sidebar"]');
    await next();
    // The drawing fills a page of its own.
    let drawing: { width: number; height: number; text: string } | null = null;
    await waitFor(
      async () =>
        (drawing = await app!.driver.execute(`
          const frame = [...document.querySelectorAll('.reader-main iframe')].find((f) => f.contentDocument?.getElementById('drawn'));
          if (!frame) return null;
          const box = frame.contentDocument.querySelector('svg').getBoundingClientRect();
          const area = document.querySelector('.reader-main .epub-container').getBoundingClientRect();
          return box.width > 0 && box.right <= frame.getBoundingClientRect().left + area.width + 1
            ? { width: Math.round(box.width), height: Math.round(box.height), text: frame.contentDocument.getElementById('drawn').textContent }
            : null;`)) !== null,
      10000,
      'the drawing on the page',
    );
    saveScreenshot('epub-content-svg-section', await app.driver.screenshot());
    expect(drawing!.text).toBe('A drawing');
    expect(drawing!.width).toBeGreaterThan(200);
    expect(drawing!.height).toBeGreaterThan(200);
    await next();
    await waitForHeading(app, 'After the Drawing');
    expect(await inFrame(app, 'After the Drawing', 'return doc.body.textContent')).toContain(encodedSections[3].text);
  });

  it('shows fonts obfuscated by either scheme in their own face', async () => {
    await app?.stop();
    app = await launchWithTitle(userWithBook('fonts.epub', obfuscatedFontsBook()).user, 'Obfuscated Fonts');
    for (const { label, family } of fontFaces) {
      await showChapter(app, label, label);
      await clickOn(app.driver, '[aria-label="Close sidebar"]');
      await waitForHeading(app, label);
      const drawn = await inFrame<{ status: string | undefined; face: number; fallback: number }>(
        app,
        label,
        `await doc.fonts.ready;
         const width = (selector) => { const r = doc.createRange(); r.selectNodeContents(doc.querySelector(selector)); return r.getBoundingClientRect().width; };
         return { status: [...doc.fonts].find((f) => f.family.replace(/"/g, '') === arguments[1])?.status, face: width('.face'), fallback: width('.fallback') };`.replace(
          'arguments[1]',
          JSON.stringify(family),
        ),
      );
      saveScreenshot(`epub-content-font-${family}`, await app.driver.screenshot());
      expect(drawn.status, label).toBe('loaded');
      expect(Math.abs(drawn.face - drawn.fallback), label).toBeGreaterThan(5);
    }
  });
});

describe('the font options', () => {
  it('each draw a face of their own, the same in the app and in a book frame', async () => {
    const app = await launchWithTitle(userWithBook(goodBook.file, join(fixtures, goodBook.file)).user, goodBook.title);
    try {
      await waitForHeading(app, goodBook.title);
      const families = [...fontFamilyOptions.filter((o) => o.value).map((o) => o.value), 'DejaVu Serif', 'DejaVu Sans'];
      const widths = await app.driver.execute<{ page: number[]; frame: number[] }>(
        `return (async () => {
          const frame = document.querySelector('.reader-main iframe');
          const measure = async (doc, family) => {
            const span = doc.createElement('span');
            span.style.cssText = 'font-size:40px;white-space:nowrap;font-weight:400;font-style:normal';
            span.style.fontFamily = family;
            span.textContent = 'Hamburgefonstiv Quiz 0123';
            doc.body.appendChild(span);
            await doc.fonts.load('40px ' + family, span.textContent);
            await doc.fonts.ready;
            const width = span.getBoundingClientRect().width;
            span.remove();
            return Math.round(width * 10) / 10;
          };
          const page = [], inFrame = [];
          for (const family of arguments[0]) {
            page.push(await measure(document, family));
            inFrame.push(await measure(frame.contentDocument, family));
          }
          return { page, frame: inFrame };
        })()`,
        [families],
      );
      const table = families.map((family, i) => ({ family, page: widths.page[i], frame: widths.frame[i] }));
      console.log(`[fonts] ${JSON.stringify(table)}`);
      const width = (family: string) => table.find((row) => row.family === family)!.page;
      for (const row of table) expect(row.frame, row.family).toBeCloseTo(row.page, 0);
      // The serif options: five faces, none of them the fallback serif.
      const serifs = fontFamilyOptions.filter((o) => /serif$/.test(o.value) && !/sans-serif$/.test(o.value)).map((o) => width(o.value));
      expect(serifs).toHaveLength(5);
      expect(new Set([...serifs, width('DejaVu Serif')]).size).toBe(6);
      // Arial draws its metric twin, not the fallback sans.
      expect(width('Arial, Helvetica, sans-serif')).not.toBeCloseTo(width('DejaVu Sans'), 0);
    } finally {
      await app.stop();
    }
  });
});
