// Start-up and a position save with large stores, in the real app: the last
// opened book (a PDF) is shown at its stored page; then one page turn's save
// is timed until it reaches the file, while a ticker in the page records its
// longest stall.
import { appendFileSync, copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { it } from 'vitest';
import { launchApp, makeUserHome, quitApp, removeFolder, waitFor, type UserHome } from '../../tests/e2e/harness/app';
import { pressKey } from '../../tests/e2e/harness/actions';
import { waitForText } from '../../tests/e2e/harness/page';

const book = resolve(__dirname, '../../tests/fixtures/pdf/plain.pdf');
const binary = process.env.LUMETRA_BENCH_BINARY || undefined;
const startupRuns = 3;
const MiB = 1 << 20;

// A store of `books` books, each with a position, a record and a reading baseline,
// as a long-used library would hold them; the bench book is the last opened one.
function storeText(books: number, bookPath: string): string {
  const positions: Record<string, unknown> = {};
  const bookMeta: Record<string, unknown> = {};
  const lastReadingState: Record<string, unknown> = {};
  for (let i = 0; i < books; i++) {
    const path = `/home/reader/Documents/Books/Author ${i % 997}/A Long Book Title, Volume ${i}.epub`;
    positions[path] = `epubcfi(/6/${(i % 40) * 2 + 2}!/4/2[chapter-${i % 40}]/${(i % 30) * 2}/1:${i % 500})`;
    bookMeta[path] = { title: `A Long Book Title, Volume ${i}`, percentage: i % 101 };
    lastReadingState[path] = { pct: i % 101, date: '2026-11-30' };
  }
  positions[bookPath] = 2;
  const dailyStats = { '2026-12-01': { percentagePoints: 12, pages: 30 } };
  const store = { theme: 'dark', recentFiles: [bookPath], lastOpenedBook: bookPath, positions, bookMeta, lastReadingState, dailyStats };
  return JSON.stringify(store, null, 2);
}

function seed(user: UserHome, text: string): void {
  mkdirSync(dirname(user.storeFile), { recursive: true });
  writeFileSync(user.storeFile, text);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pageText = (page: number) => `Page ${page} of 3 · ${Math.round((page / 3) * 100)}%`;

async function measure(label: string, books: number): Promise<string[]> {
  const startups: number[] = [];
  let saveMs = 0;
  let stallMs = 0;
  let bytes = 0;
  for (let run = 0; run < startupRuns; run++) {
    const user = makeUserHome();
    const path = join(user.documents, 'plain.pdf');
    copyFileSync(book, path);
    const text = storeText(books, path);
    bytes = Buffer.byteLength(text);
    seed(user, text);
    const start = performance.now();
    const app = await launchApp(user, binary);
    try {
      await waitForText(app.driver, '.reader-nav-bar .nav-page-info', pageText(2), 120_000);
      startups.push(performance.now() - start);
      if (run === startupRuns - 1) {
        // The ticker runs every 5 ms; its longest gap is the page's longest stall.
        await app.driver.execute(`
          window.__stall = { last: performance.now(), longest: 0 };
          window.__ticker = setInterval(() => {
            const now = performance.now();
            window.__stall.longest = Math.max(window.__stall.longest, now - window.__stall.last);
            window.__stall.last = now;
          }, 5);`);
        await new Promise((r) => setTimeout(r, 300));
        await app.driver.execute('window.__stall.longest = 0');
        const before = statSync(user.storeFile).ino;
        const turned = performance.now();
        await pressKey(app.driver, 'ArrowRight');
        await waitForText(app.driver, '.reader-nav-bar .nav-page-info', pageText(3), 120_000);
        let checkedIno = before;
        await waitFor(
          async () => {
            const ino = statSync(user.storeFile).ino;
            if (ino === checkedIno) return false;
            checkedIno = ino;
            const stored = JSON.parse(readFileSync(user.storeFile, 'utf8')) as { positions: Record<string, unknown> };
            return stored.positions[path] === 3;
          },
          300_000,
          'the position save',
        );
        saveMs = performance.now() - turned;
        stallMs = await app.driver.execute<number>('clearInterval(window.__ticker); return window.__stall.longest');
      }
    } finally {
      await quitApp(app).catch(() => app.stop());
      removeFolder(user.home);
    }
  }
  const size = `${label} (${(bytes / MiB).toFixed(1)} MiB)`;
  return [
    `store start-up, ${size}: ${median(startups).toFixed(0)} ms to the last book's page (median of ${startupRuns})`,
    `store position save, ${size}: ${saveMs.toFixed(0)} ms from the page turn to the file, page stalled ${stallMs.toFixed(0)} ms at most`,
  ];
}

it('store start-up and position save with large stores', async () => {
  const resultFile = process.env.LUMETRA_BENCH_RESULT!;
  for (const [label, books] of [
    ['one book', 0],
    ['10,000 books', 10_000],
    ['near the size limit', 140_000],
  ] as const) {
    for (const row of await measure(label, books)) appendFileSync(resultFile, `${row}\n`);
  }
});
