// Time to the percentage on a Bible-sized EPUB: the app reopens the book at start-up and the
// page's own clock (from the start of its navigation) is read when the navigation bar's text
// first shows a percentage, that is once the book's locations exist.
import { appendFileSync } from 'node:fs';
import { afterAll, it } from 'vitest';
import { launchApp, type RunningApp } from '../../tests/e2e/harness/app';
import { userWithBook } from '../../tests/e2e/harness/reader';

const RUNS = 3;
let app: RunningApp | undefined;

afterAll(async () => {
  await app?.stop();
});

async function once(book: string): Promise<{ firstText: number; percentage: number }> {
  const { user } = userWithBook('bible.epub', book);
  app = await launchApp(user);
  const result = await app.driver.executeAsync<{ firstText?: number; percentage?: number; error?: string }>(
    `const done = arguments[0];
     let firstText;
     const look = () => {
       const text = document.querySelector('.nav-page-info')?.textContent ?? '';
       if (text && firstText === undefined) firstText = performance.now();
       if (text.includes('%')) { done({ firstText, percentage: performance.now() }); return true; }
       return false;
     };
     if (!look()) {
       const observer = new MutationObserver(() => { if (look()) observer.disconnect(); });
       observer.observe(document.body, { subtree: true, childList: true, characterData: true });
       setTimeout(() => done({ error: 'no percentage within 280 s' }), 280000);
     }`,
    [],
  );
  await app.stop();
  app = undefined;
  if (result.error || result.percentage === undefined) throw new Error(result.error ?? 'no result');
  return { firstText: result.firstText ?? result.percentage, percentage: result.percentage };
}

it('epub percentage', async () => {
  const book = process.env.LUMETRA_BENCH_BOOK!;
  const times: number[] = [];
  const first: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const measured = await once(book);
    times.push(measured.percentage);
    first.push(measured.firstText);
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  appendFileSync(
    process.env.LUMETRA_BENCH_RESULT!,
    `epub percentage: ${(median(times) / 1000).toFixed(1)} s after the page started, first page info at ` +
      `${(median(first) / 1000).toFixed(1)} s (1,256 spine items, median of ${RUNS})\n`,
  );
});
