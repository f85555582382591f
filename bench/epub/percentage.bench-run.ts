// Times how long the real app takes to show the percentage of a Bible-sized EPUB opened at
// start-up: from launch, and from the first page on screen (the locations are made after it).
import { execFileSync } from 'node:child_process';
import { appendFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'vitest';
import { launchApp } from '../../tests/e2e/harness/app';
import { progressText, userWithBook } from '../../tests/e2e/harness/reader';

const RUNS = Number(process.env.LUMETRA_BENCH_RUNS ?? 3);
const firstPage = /^\d+ \/ \d+/;
const withPercentage = /· \d+%$/;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('epub percentage', async () => {
  const dir = join(process.env.BUILD_DIR ?? 'build', 'bench-epub');
  const book = join(dir, 'long.epub');
  if (!existsSync(book)) {
    execFileSync('mkdir', ['-p', dir]);
    execFileSync('python3', [join(__dirname, 'make-long-epub.py'), book], { stdio: 'inherit' });
  }
  const fromLaunch: number[] = [];
  const fromFirstPage: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const { user } = userWithBook('long.epub', book);
    const began = Date.now();
    const app = await launchApp(user);
    try {
      // The page notes when the bar first shows a page and first shows the percentage.
      await app.driver.execute(`
        window.__benchTimes = {};
        const note = () => {
          const text = document.querySelector('.reader-nav-bar .nav-page-info')?.textContent ?? '';
          const now = performance.timeOrigin + performance.now();
          if (!window.__benchTimes.page && ${firstPage}.test(text)) window.__benchTimes.page = now;
          if (!window.__benchTimes.percentage && ${withPercentage}.test(text)) window.__benchTimes.percentage = now;
        };
        note();
        new MutationObserver(note).observe(document.body, { childList: true, characterData: true, subtree: true });`);
      let times: { page?: number; percentage?: number } = {};
      while (!times.percentage) {
        if (Date.now() - began > 600_000) throw new Error(`no percentage after 600 s (the bar reads "${await progressText(app)}")`);
        await new Promise((r) => setTimeout(r, 200));
        times = await app.driver.execute('return window.__benchTimes');
      }
      fromLaunch.push((times.percentage - began) / 1000);
      fromFirstPage.push((times.percentage - (times.page ?? times.percentage)) / 1000);
    } finally {
      await app.stop();
    }
  }
  const line =
    `epub percentage, ${RUNS} runs: median ${median(fromLaunch).toFixed(1)} s from launch, ` +
    `${median(fromFirstPage).toFixed(1)} s after the first page (goal 15 s)\n`;
  appendFileSync(process.env.LUMETRA_BENCH_RESULT ?? join(dir, 'result.txt'), line);
});
