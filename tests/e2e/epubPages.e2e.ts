// What a reader sees of an EPUB page in the real window: text sizes against the size setting,
// pages that start on a page boundary after chapter jumps, page turns and resizes.
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { clickOn, settled, waitForValue } from './harness/page';
import { elementWithText, launchWithTitle, openSidebar, progressText, userWithBook, waitForHeading, waitForProgress } from './harness/reader';
import { resizeWindow } from './harness/x11';

const fixtures = resolve(__dirname, '../fixtures/epub');
const sizesBook = { file: join(fixtures, 'sizes.epub'), title: 'Pages and Sizes' };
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

