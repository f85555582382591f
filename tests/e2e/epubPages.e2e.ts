// What a reader sees of an EPUB page in the real window: text sizes against the size setting,
// pages that start on a page boundary after chapter jumps, page turns and resizes, and a
// right-to-left book paged in its own direction and reopened at its place.
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { pressKey } from './harness/actions';
import { quitApp, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { clickOn, settled, waitForValue } from './harness/page';
import { elementWithText, launchWithTitle, openSidebar, progressText, userWithBook, waitForHeading, waitForProgress } from './harness/reader';
import { readStore, waitForStore } from './harness/store';
import { resizeWindow } from './harness/x11';
import { positionSaveDelayMs } from '../../ui/common/timings';

const fixtures = resolve(__dirname, '../fixtures/epub');
const sizesBook = { file: join(fixtures, 'sizes.epub'), title: 'Pages and Sizes' };
const rtlBook = { file: join(fixtures, 'rtl.epub'), title: 'منارة' };
const handbook = { file: join(fixtures, 'rtl-handbook.epub'), title: 'دليل المنارة' };
const windowTitle = 'Lumetra E-Book Reader';
const fullProgress = /^\d+ \/ \d+ · \d+%$/;

let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface Sizes {
  html: number;
  body: number;
  h1: number;
  h2: number;
  sup: number;
  small: number;
  code: number;
  /** The drawn height of one line of body text. */
  bodyLine: number;
}

/** Rendered font sizes (px) in the displayed book document. */
function renderedSizes(running: RunningApp): Promise<Sizes> {
  return running.driver.execute(`
    const doc = document.querySelector('.reader-main iframe').contentDocument;
    const px = (selector) => parseFloat(doc.defaultView.getComputedStyle(doc.querySelector(selector)).fontSize);
    const range = doc.createRange();
    range.selectNodeContents(doc.querySelector('p.body-text').firstChild);
    return {
      html: px('html'), body: px('p.body-text'), h1: px('h1'), h2: px('h2'), sup: px('sup'), small: px('small'), code: px('code'),
      bodyLine: range.getClientRects()[0].height,
    };`);
}

interface PageFit {
  width: number;
  scrollLeft: number;
  /** Lines of text that cross the page's left or right edge. */
  cut: number;
  /** Left edge of the leftmost visible line, from the page's left edge. */
  firstLeft: number | null;
}

/** Where the page strip stands against the page width, and whether text is cut at the page's edges. */
function pageFit(running: RunningApp): Promise<PageFit> {
  return running.driver.execute(`
    const container = document.querySelector('.reader-main .epub-container');
    const box = container.getBoundingClientRect();
    let cut = 0;
    let firstLeft = null;
    for (const frame of container.querySelectorAll('iframe')) {
      const doc = frame.contentDocument;
      if (!doc || !doc.body) continue;
      const at = frame.getBoundingClientRect();
      const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
      const range = doc.createRange();
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim()) continue;
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
          const left = at.left + r.left;
          const right = at.left + r.right;
          if (right <= box.left || left >= box.right) continue;
          if (left < box.left - 0.5 || right > box.right + 0.5) cut++;
          if (firstLeft === null || left - box.left < firstLeft) firstLeft = left - box.left;
        }
      }
    }
    return { width: container.clientWidth, scrollLeft: container.scrollLeft, cut, firstLeft };`);
}

async function expectOnPageBoundary(running: RunningApp, what: string): Promise<PageFit> {
  await settled(running.driver);
  const fit = await pageFit(running);
  expect({ what, offset: Math.abs(fit.scrollLeft % fit.width), cut: fit.cut }).toEqual({ what, offset: 0, cut: 0 });
  return fit;
}

async function resizeTo(running: RunningApp, width: number, height: number): Promise<void> {
  resizeWindow(windowTitle, width, height);
  await waitForValue(running.driver, 'return [innerWidth, innerHeight].join("x")', `${width}x${height}`, `a ${width}x${height} window`);
}

/** Waits for a relocation after `action` (the progress text changes or is re-reported). */
async function turn(running: RunningApp, action: () => Promise<void>): Promise<string> {
  const before = await progressText(running);
  await action();
  await waitFor(async () => (await progressText(running)) !== before, 10000, 'the page to turn');
  await settled(running.driver);
  return (await progressText(running))!;
}

describe('EPUB text size', () => {
  it('scales the book once: 100 draws as no setting, 130 draws every size 1.3 times', async () => {
    const seen: Record<string, Sizes> = {};
    for (const [name, settings] of [['unset', {}], ['100', { fontSize: 100 }], ['130', { fontSize: 130 }]] as const) {
      const { user } = userWithBook('sizes.epub', sizesBook.file, { readerSettings: settings });
      app = await launchWithTitle(user, sizesBook.title);
      await waitForHeading(app, 'Sizes');
      await settled(app.driver);
      seen[name] = await renderedSizes(app);
      saveScreenshot(`epub-size-${name}`, await app.driver.screenshot());
      await app.stop();
      app = undefined;
    }
    console.log('rendered sizes', JSON.stringify(seen));
    expect(seen['100']).toEqual(seen.unset);
    // The book's own relative sizes stay: headings larger, sup and small smaller than body text.
    expect(seen.unset.h1).toBeGreaterThan(seen.unset.body * 1.5);
    expect(seen.unset.sup).toBeLessThan(seen.unset.body);
    // Code text is left out: the engine draws monospace text of the default size smaller
    // (13 px for 16) only while no size is set anywhere above it.
    for (const key of ['html', 'body', 'h1', 'h2', 'sup', 'small', 'bodyLine'] as const) {
      expect(seen['130'][key] / seen.unset[key], key).toBeCloseTo(1.3, 1);
    }
    expect(seen['130'].code).toBeLessThanOrEqual(seen['130'].body);
  }, 150000);
});

describe('EPUB page alignment', () => {
  it.each([
    [600, 800],
    [800, 600],
    [1280, 800],
  ])('at %ix%i a chapter jump, page turns and resizes keep every page on a page boundary', async (width, height) => {
    const { user } = userWithBook('sizes.epub', sizesBook.file);
    app = await launchWithTitle(user, sizesBook.title);
    await waitForProgress(app, fullProgress);
    await resizeTo(app, width, height);
    await waitForHeading(app, 'Sizes');

    for (const section of ['2.3. Section 3', '2.5. Section 5']) {
      await openSidebar(app);
      await app.driver.click(await elementWithText(app, '.chapter-item', section));
      await waitForHeading(app, section);
      await expectOnPageBoundary(app, `${section}, sidebar open`);
      await clickOn(app.driver, '.sidebar-close-btn');
      await waitForValue(app.driver, "return document.querySelector('aside.sidebar').classList.contains('collapsed')", true, 'the sidebar to close');
      const fit = await expectOnPageBoundary(app, `${section}, sidebar closed`);
      if (section === '2.3. Section 3') saveScreenshot(`epub-jump-${width}x${height}`, await app.driver.screenshot());
      expect(fit.scrollLeft).toBeGreaterThan(0);
      await turn(app, () => clickOn(app!.driver, '.nav-btn:last-child'));
      await expectOnPageBoundary(app, `${section}, Next`);
      await turn(app, () => clickOn(app!.driver, '.nav-btn:first-child'));
      await expectOnPageBoundary(app, `${section}, Prev`);
    }
    // A resize lays the book out again at the place shown; its pages start on page boundaries too.
    for (const [w, h] of [[width === 1280 ? 800 : 1280, 700], [width, height]]) {
      await resizeTo(app, w, h);
      await waitFor(async () => (await pageFit(app!)).width === w, 10000, 'the book to lay out again');
      await new Promise((r) => setTimeout(r, 500));
      const fit = await expectOnPageBoundary(app, `resized to ${w}x${h}`);
      expect(fit.firstLeft).not.toBeNull();
      await turn(app, () => clickOn(app!.driver, '.nav-btn:last-child'));
      await expectOnPageBoundary(app, `resized to ${w}x${h}, Next`);
    }
  }, 150000);
});

/** The "(chapter.paragraph)" marks of the rtl book's paragraphs that show on the page, in book order. */
function visibleMarks(running: RunningApp): Promise<number[]> {
  return running.driver.execute(`
    const container = document.querySelector('.reader-main .epub-container');
    const box = container.getBoundingClientRect();
    const marks = [];
    for (const frame of container.querySelectorAll('iframe')) {
      const doc = frame.contentDocument;
      if (!doc) continue;
      const at = frame.getBoundingClientRect();
      for (const p of doc.querySelectorAll('p')) {
        const mark = p.textContent.match(/\\((\\d+)\\.(\\d+)\\)/);
        if (!mark) continue;
        const seen = [...p.getClientRects()].some((r) => at.left + r.right > box.left && at.left + r.left < box.right);
        if (seen) marks.push(Number(mark[1]) * 100 + Number(mark[2]));
      }
    }
    return marks;`);
}

describe('EPUB right-to-left book', () => {
  it('turns pages in reading order, by the buttons and by the arrow keys as the book runs, and reopens at the same page', async () => {
    const { user, path } = userWithBook('rtl.epub', rtlBook.file);
    app = await launchWithTitle(user, rtlBook.title);
    await waitForProgress(app, fullProgress);
    await settled(app.driver);
    const pages: number[][] = [await visibleMarks(app)];
    saveScreenshot('epub-rtl-first-page', await app.driver.screenshot());
    expect(pages[0][0]).toBe(101);
    const forward = async (action: () => Promise<void>) => {
      await turn(app!, action);
      await expectOnPageBoundary(app!, 'rtl page');
      const marks = await visibleMarks(app!);
      expect(marks[0], `after ${JSON.stringify(pages.at(-1))}`).toBeGreaterThan(pages.at(-1)!.at(-1)! - 1);
      pages.push(marks);
    };
    await forward(() => clickOn(app!.driver, '.nav-btn:last-child'));
    await forward(() => clickOn(app!.driver, '.nav-btn:last-child'));
    // The book runs right to left: the left arrow goes on, the right arrow goes back.
    await forward(() => pressKey(app!.driver, 'ArrowLeft'));
    await forward(() => pressKey(app!.driver, 'ArrowLeft'));
    await turn(app, () => pressKey(app!.driver, 'ArrowRight'));
    expect(await visibleMarks(app)).toEqual(pages.at(-2));
    await turn(app, () => pressKey(app!.driver, 'ArrowLeft'));
    expect(await visibleMarks(app)).toEqual(pages.at(-1));
    // A place inside a chapter, not at its start.
    await forward(() => clickOn(app!.driver, '.nav-btn:last-child'));
    const here = pages.at(-1)!;
    const progress = await waitForProgress(app, fullProgress);
    expect(progress).toMatch(/^[2-9] \//);
    saveScreenshot('epub-rtl-before-quit', await app.driver.screenshot());
    await waitForStore(user, (store) => typeof (store.positions as Record<string, unknown>)?.[path] === 'string', 'the place');
    await new Promise((r) => setTimeout(r, positionSaveDelayMs + 200));
    const saved = (readStore(user).positions as Record<string, string>)[path];
    await quitApp(app);

    app = await launchWithTitle(user, rtlBook.title);
    await waitForProgress(app, fullProgress);
    await settled(app.driver);
    console.log('rtl place', JSON.stringify({ saved, progress, reopened: await progressText(app), here, marks: await visibleMarks(app) }));
    expect(await visibleMarks(app)).toEqual(here);
    expect(await progressText(app)).toBe(progress);
    await expectOnPageBoundary(app, 'rtl reopened');
  }, 120000);
});

describe('EPUB right-to-left book shaped as converters write it', () => {
  // Chapters of several pages in nested sections, the direction from the style sheet, an embedded face.
  it.each([
    [600, 800],
    [800, 600],
    [1280, 800],
  ])('at %ix%i reopens on the page it was closed on, six pages in', async (width, height) => {
    const { user, path } = userWithBook('rtl-handbook.epub', handbook.file);
    const openAtSize = async () => {
      app = await launchWithTitle(user, handbook.title);
      await waitForProgress(app, fullProgress);
      await resizeTo(app, width, height);
      await waitFor(async () => (await pageFit(app!)).width === width, 10000, 'the book to lay out at the new size');
      await waitForValue(app.driver, 'return document.querySelector(".reader-main iframe")?.contentDocument?.fonts?.status ?? null', 'loaded', "the book's face");
      await settled(app.driver);
    };
    await openAtSize();
    // Six pages in, and on past a chapter's first page: a place inside a chapter.
    for (let page = 0; page < 6 || /^1 \//.test((await progressText(app!)) ?? ''); page++) {
      await turn(app!, () => clickOn(app!.driver, '.nav-btn:last-child'));
    }
    await expectOnPageBoundary(app!, 'six pages in');
    const progress = await waitForProgress(app!, fullProgress);
    const here = await visibleMarks(app!);
    expect(here.length).toBeGreaterThan(0);
    saveScreenshot(`epub-rtl-handbook-${width}x${height}-closed`, await app!.driver.screenshot());
    await waitForStore(user, (store) => typeof (store.positions as Record<string, unknown>)?.[path] === 'string', 'the place');
    await new Promise((r) => setTimeout(r, positionSaveDelayMs + 200));
    const saved = (readStore(user).positions as Record<string, string>)[path];
    await quitApp(app!);

    await openAtSize();
    await waitForProgress(app!, fullProgress);
    saveScreenshot(`epub-rtl-handbook-${width}x${height}-reopened`, await app!.driver.screenshot());
    const reopened = { progress: await progressText(app!), marks: await visibleMarks(app!) };
    console.log('rtl handbook place', JSON.stringify({ width, height, saved, stored: (readStore(user).positions as Record<string, string>)[path], progress, here, reopened }));
    expect(reopened).toEqual({ progress, marks: here });
    await expectOnPageBoundary(app!, 'reopened');
  }, 150000);
});
