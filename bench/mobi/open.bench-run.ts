// Times opening real-sized PalmDOC MOBI books with our parser and with libmobi's mobitool on
// the same files, and prints one line per book. The books stay in the build folder for the
// app's own MOBI row.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'vitest';
import { openMobiBook } from '../../ui/mobi';
import { benchBooks } from './books';

const RUNS = 7;

function best(times: number[]): number {
  return Math.min(...times);
}

it('mobi open', async () => {
  const build = process.env.BUILD_DIR ?? 'build';
  const dir = join(build, 'bench-mobi');
  const books = join(build, 'bench-books');
  mkdirSync(dir, { recursive: true });
  mkdirSync(books, { recursive: true });
  const lines: string[] = [];
  for (const { name, bytes } of benchBooks()) {
    const file = join(books, name);
    writeFileSync(file, bytes);

    const ours: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const began = performance.now();
      const book = await openMobiBook(bytes);
      ours.push(performance.now() - began);
      if (book.getSpine().length < 2) throw new Error('bench book did not split');
    }

    const theirs: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const out = mkdtempSync(join(dir, 'libmobi-'));
      const began = performance.now();
      execFileSync('mobitool', ['-d', '-o', out, file], { stdio: 'ignore' });
      theirs.push(performance.now() - began);
      rmSync(out, { recursive: true, force: true });
    }

    const a = best(ours);
    const b = best(theirs);
    lines.push(
      `mobi open ${name}: ours ${a.toFixed(1)} ms, libmobi ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(2)}` +
        ` (${(bytes.length / 1048576).toFixed(1)} MiB file, best of ${RUNS})`,
    );
  }
  writeFileSync(join(dir, 'result.txt'), lines.join('\n') + '\n');
});
