// PDFs made to cost far more than their size: each page is drawn (its text, without the image
// that passes the bounds) within a bounded time and memory while the page keeps answering, and
// the small book opened after it costs about what it costs alone. An image just within the
// bounds is drawn, within the same budget.
import { writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { craftedPdfs } from '../fixtures/pdf/craftedPdfs';
import { saveScreenshot, type RunningApp } from './harness/app';
import { groupAnonMiB, samplePeakAnon } from './harness/memory';
import { clickOn, waitForText } from './harness/page';
import { launchWithTitle, openSidebar, sidebarOpen, userWithBook } from './harness/reader';
import { timedUntil } from './harness/timing';

const smallBook = resolve(__dirname, '../fixtures/pdf/short.pdf');
const smallTitle = 'Short Sample';
const drawnWithinMs = 10_000;
/** A WebDriver script comes back within this at every moment (the brief wait of a busy frame included). */
const answerWithinMs = 1_500;
/** The anonymous part of the tree; the part mapped from files adds about 150–200 MiB to its PSS. */
const peakLimitMiB = 1_300;
/** The small book after the crafted one, against the small book opened alone. */
const comesBackWithinMiB = 100;

/** Dark pixels of the drawn page: its text alone gives a few thousand, the 200 pt image tens of thousands more. */
const darkPixels = `
  const canvas = document.querySelector('.reader-main canvas');
  if (!canvas || canvas.width === 0) return 0;
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let dark = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && data[i] + data[i + 1] + data[i + 2] < 384) dark++;
  return dark;`;

let app: RunningApp | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

async function openFromLibrary(running: RunningApp, path: string): Promise<void> {
  if (!(await sidebarOpen(running))) await openSidebar(running);
  await clickOn(running.driver, '.sidebar-tab:first-child');
  await clickOn(running.driver, `.recent-item[title="${path}"]`);
}

/** The small book's page drawn, then the memory once the tree has been left alone for a while. */
async function settledWithSmallBook(running: RunningApp): Promise<number> {
  await waitForText(running.driver, '.reader-nav-bar .nav-page-info', 'Page 1 of 20 · 5%');
  await new Promise((r) => setTimeout(r, 3_000));
  return groupAnonMiB(running);
}

describe('a PDF made to cost far more than its size', () => {
  it.each(craftedPdfs)('$shape: drawn, bounded, the page answers, a small book after costs what it costs alone', async ({ shape, bytes, imageDrawn }) => {
    const crafted = bytes();
    const { user, path: smallPath } = userWithBook('small.pdf', smallBook, (small) => ({ recentFiles: [small, join(dirname(small), 'crafted.pdf')] }));
    const craftedPath = join(dirname(smallPath), 'crafted.pdf');
    writeFileSync(craftedPath, crafted);
    app = await launchWithTitle(user, smallTitle);
    const driver = app.driver;
    const alone = await settledWithSmallBook(app);

    const memory = samplePeakAnon(app);
    await openFromLibrary(app, craftedPath);
    const drawn = await timedUntil(async () => (await driver.execute<number>(darkPixels)) > 500 && (await driver.execute<string | null>("return document.querySelector('.nav-page-info')?.textContent ?? null")) === 'Page 1 of 1 · 100%', drawnWithinMs);
    // The worker may go on with the image meanwhile: the page keeps answering.
    const after = await timedUntil(async () => false, 3_000);
    const peakMiB = memory.stop();
    const dark = await driver.execute<number>(darkPixels);
    saveScreenshot(`pdf-bomb-${shape.replace(/\W+/g, '-')}`, await driver.screenshot());
    const slowestMs = Math.max(drawn.slowestMs, after.slowestMs);
    console.log(`${shape}: drawn after ${drawn.ms} ms, slowest answer ${slowestMs} ms, peak anonymous ${peakMiB.toFixed(0)} MiB`);

    await openFromLibrary(app, smallPath);
    const back = await settledWithSmallBook(app);
    console.log(`${shape}: small book alone ${alone.toFixed(0)} MiB, after it ${back.toFixed(0)} MiB`);

    expect(drawn.ms, 'the page drawn within 10 s').not.toBeNull();
    if (imageDrawn) expect(dark, 'the text and the image drawn').toBeGreaterThan(20_000);
    else expect(dark, 'the text drawn, the image left out').toBeLessThan(20_000);
    expect(slowestMs).toBeLessThan(answerWithinMs);
    expect(peakMiB).toBeLessThan(peakLimitMiB);
    expect(back - alone).toBeLessThan(comesBackWithinMiB);
  });
});
