// Times opening a multi-megabyte PalmDOC MOBI book with our parser and with
// libmobi's mobitool on the same file, and prints one line with the ratio.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { it } from 'vitest';
import { openMobiBook } from '../../ui/mobi';
import { firstRecord, pdbFile } from '../../ui/mobi/testBooks';
import { palmDocCompress } from './palmdocCompress';

const RUNS = 7;
const words = ['lamp', 'keeper', 'storm', 'gallery', 'caf\u00e9', 'tide', 'harbour', '\u201cquoted\u201d', 'rock', 'gull'];

function bookText(targetBytes: number): Uint8Array {
  const parts = ['<html><head><guide></guide></head><body>'];
  let size = 0;
  let seed = 1;
  for (let chapter = 0; size < targetBytes; chapter++) {
    parts.push(`<mbp:pagebreak/><h1>Chapter ${chapter}</h1>`);
    for (let p = 0; p < 40; p++) {
      let line = '<p>';
      for (let w = 0; w < 60; w++) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        line += words[seed % words.length] + ' ';
      }
      line += `<a filepos=${String(size).padStart(10, '0')}>link</a></p>`;
      parts.push(line);
      size += line.length;
    }
  }
  parts.push('</body></html>');
  return new TextEncoder().encode(parts.join(''));
}

function buildBook(): Uint8Array {
  const text = bookText(6 << 20);
  const records: Uint8Array[] = [];
  for (let at = 0; at < text.length; at += 4096) records.push(palmDocCompress(text.subarray(at, at + 4096)));
  const first = firstRecord({ compression: 2, numTextRecords: records.length, title: 'Bench Book', exth: [{ type: 100, data: 'Bench' }] });
  return pdbFile([first, ...records]);
}

function best(times: number[]): number {
  return Math.min(...times);
}

it('mobi open', async () => {
  const dir = join(process.env.BUILD_DIR ?? 'build', 'bench-mobi');
  mkdirSync(dir, { recursive: true });
  const file = join(dir, 'bench.mobi');
  const bytes = buildBook();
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
  const line =
    `mobi open: ours ${a.toFixed(1)} ms, libmobi ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(2)}` +
    ` (${(bytes.length / 1048576).toFixed(1)} MiB file, best of ${RUNS})`;
  writeFileSync(join(dir, 'result.txt'), line + '\n');
});
