// A book whose chapter list has 100,000 entries against the same book with 10: the app
// reopens it at start-up; measured are the time from the page's start until the Chapters
// tab shows its entries laid out, the page's slowest answer to a script meanwhile, the time to switch
// to a small book from the library, and the peak memory of the app's process tree.
import { appendFileSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, it } from 'vitest';
import { navListBook } from '../../tests/fixtures/epub/bigBooks';
import { launchApp, type RunningApp } from '../../tests/e2e/harness/app';
import { samplePeakAnon } from '../../tests/e2e/harness/memory';
import { clickOn, waitForText } from '../../tests/e2e/harness/page';
import { openSidebar, userWithBook } from '../../tests/e2e/harness/reader';

const RUNS = 3;
const fixtures = join(__dirname, '../../tests/fixtures/epub');
const smallBook = { file: 'lighthouse.epub', title: 'The Lighthouse Keeper' };
let app: RunningApp | undefined;

afterAll(async () => {
  await app?.stop();
});

interface Run {
  listedMs: number;
  slowestMs: number;
  switchMs: number;
  peakMiB: number;
}

// Laid out, as a paint needs it: an entry with a size.
const listedScript = `return document.querySelector('.sidebar-tab.active')?.textContent === 'Chapters' &&
  (document.querySelector('.chapter-item')?.getBoundingClientRect().height ?? 0) > 0 ? performance.now() : null`;

async function once(entries: number): Promise<Run> {
  const book = navListBook('Listed Book', entries);
  const { user } = userWithBook('listed.epub', book.bytes(), (path) => ({
    recentFiles: [path, join(dirname(path), smallBook.file)],
  }));
  copyFileSync(join(fixtures, smallBook.file), join(user.documents, smallBook.file));
  app = await launchApp(user);
  const sampler = samplePeakAnon(app);
  let slowestMs = 0;
  let listedMs: number | null = null;
  for (const end = Date.now() + 60_000; listedMs === null && Date.now() < end;) {
    const sent = Date.now();
    listedMs = await app.driver.execute<number | null>(listedScript);
    slowestMs = Math.max(slowestMs, Date.now() - sent);
    if (listedMs === null) await new Promise((r) => setTimeout(r, 50));
  }
  if (listedMs === null) throw new Error('the chapter list never showed');
  // The book reopened at start-up leaves the sidebar closed.
  await openSidebar(app);
  await clickOn(app.driver, '.sidebar-tab:first-child');
  const switched = Date.now();
  await clickOn(app.driver, `.recent-item[title$="${smallBook.file}"]`);
  await waitForText(app.driver, '.toolbar-title', smallBook.title, 30_000);
  const switchMs = Date.now() - switched;
  const peakMiB = sampler.stop();
  await app.stop();
  app = undefined;
  return { listedMs, slowestMs, switchMs, peakMiB };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

it('chapter list of 100,000', async () => {
  const runs = { big: [] as Run[], small: [] as Run[] };
  for (let run = 0; run < RUNS; run++) {
    runs.small.push(await once(10));
    runs.big.push(await once(100_000));
  }
  const of = (list: Run[], key: keyof Run) => median(list.map((r) => r[key]));
  const seconds = (ms: number) => (ms / 1000).toFixed(2);
  appendFileSync(
    process.env.LUMETRA_BENCH_RESULT!,
    `toc 100,000 entries: listed ${seconds(of(runs.big, 'listedMs'))} s after the page started ` +
      `(10 entries: ${seconds(of(runs.small, 'listedMs'))} s), slowest answer ${of(runs.big, 'slowestMs')} ms ` +
      `(${of(runs.small, 'slowestMs')} ms), switch to a small book ${seconds(of(runs.big, 'switchMs'))} s ` +
      `(${seconds(of(runs.small, 'switchMs'))} s), peak ${Math.round(of(runs.big, 'peakMiB'))} MiB ` +
      `(${Math.round(of(runs.small, 'peakMiB'))} MiB), median of ${RUNS}\n`,
  );
});
