// Times window.lumetraHost.readFile in the page (page-side performance.now())
// against a plain read() of the same cached file, in one run of the app.
import { execFileSync } from 'node:child_process';
import { appendFileSync, openSync, closeSync, writeSync } from 'node:fs';
import { randomFillSync } from 'node:crypto';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { launchApp, type RunningApp } from '../../tests/e2e/harness/app';

const MB = 1 << 20;
const SIZES = [1, 50, 200];
const runsFor = (mb: number) => (mb >= 200 ? 5 : mb >= 50 ? 8 : 20);

let app: RunningApp;

beforeAll(async () => {
  app = await launchApp();
});

afterAll(async () => {
  await app?.stop();
});

function makeFile(path: string, bytes: number): void {
  const fd = openSync(path, 'w');
  const chunk = Buffer.alloc(Math.min(bytes, 8 * MB));
  for (let written = 0; written < bytes; written += chunk.length) {
    randomFillSync(chunk);
    writeSync(fd, chunk, 0, Math.min(chunk.length, bytes - written));
  }
  closeSync(fd);
}

// Best page time in ms; each read is checked for its length.
async function pageBest(path: string, bytes: number, runs: number): Promise<number> {
  const result = await app.driver.executeAsync<{ best?: number; error?: string }>(
    `const [path, bytes, runs, done] = arguments;
     (async () => {
       let best = Infinity;
       for (let run = 0; run < runs; run++) {
         const start = performance.now();
         const data = await window.lumetraHost.readFile(path);
         const took = performance.now() - start;
         if (data.length !== bytes) throw 'read ' + data.length + ' bytes of ' + bytes;
         best = Math.min(best, took);
       }
       return best;
     })().then((best) => done({ best }), (reason) => done({ error: String(reason) }));`,
    [path, bytes, runs],
  );
  if (result.error !== undefined || result.best === undefined) throw new Error(result.error ?? 'no result');
  return result.best;
}

it('whole-file read into the page vs plain read()', async () => {
  const plainRead = process.env.LUMETRA_PLAIN_READ!;
  const resultFile = process.env.LUMETRA_BENCH_RESULT!;
  for (const mb of SIZES) {
    const path = join(app.user.home, `bench-${mb}.bin`);
    const bytes = mb * MB;
    makeFile(path, bytes);
    const runs = runsFor(mb);
    execFileSync(plainRead, [path, '1']);  // into the page cache
    const pageMs = await pageBest(path, bytes, runs);
    const plainMs = Number(execFileSync(plainRead, [path, String(runs)], { encoding: 'utf8' }).trim()) * 1000;
    const page = mb / (pageMs / 1000);
    const plain = mb / (plainMs / 1000);
    appendFileSync(
      resultFile,
      `read ${mb} MB: page ${page.toFixed(0)} MB/s, read() ${plain.toFixed(0)} MB/s, ratio ${(page / plain).toFixed(2)}\n`,
    );
  }
});
