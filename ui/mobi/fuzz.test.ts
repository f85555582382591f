// Bounded fuzz loop: every mutated or random book opens or fails with an Error.
// MOBI_FUZZ_CASES sets the number of cases (default 3000); MOBI_FUZZ_SEED the seed.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { openMobiBook } from './index';
import {
  cdicRecord,
  concat,
  firstRecord,
  huffEncode,
  huffRecord,
  pdbFile,
  simpleBook,
  utf8,
} from '../testing/mobiBooks';

const cases = Number(process.env.MOBI_FUZZ_CASES ?? 3000);
const seed = Number(process.env.MOBI_FUZZ_SEED ?? 20240601);
const dir = join(__dirname, '../../tests/fixtures/mobi');

function random(s: number) {
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const lit = (t: string) => ({ bytes: utf8(t), literal: true });
const seeds: Uint8Array[] = [
  ...readdirSync(dir)
    .filter((f) => f.endsWith('.mobi'))
    .map((f) => new Uint8Array(readFileSync(join(dir, f)))),
  pdbFile([
    firstRecord({
      compression: 17480,
      numTextRecords: 1,
      huffcdic: 2,
      numHuffcdic: 2,
      exth: [{ type: 100, data: 'A' }],
    }),
    huffEncode([0, 2, 1]),
    huffRecord(),
    cdicRecord([lit('<body><p>'), lit('</p>'), { bytes: huffEncode([0, 1]), literal: false }]),
  ]),
  simpleBook(['<body><img recindex=1><a filepos=1>x</a></body>'], { encoding: 1252, exth: [{ type: 201, data: 0 }] }, [
    concat(
      utf8('FONT'),
      new Uint8Array(4),
      Uint8Array.of(0, 0, 0, 3, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 24),
      utf8('xyz'),
    ),
  ]),
];

function mutate(rand: () => number, source: Uint8Array): Uint8Array {
  const pick = (n: number) => Math.floor(rand() * n);
  let bytes: Uint8Array = source.slice();
  switch (pick(5)) {
    case 0: // byte flips
      for (let n = 1 + pick(8); n > 0; n--) bytes[pick(bytes.length)] = pick(256);
      break;
    case 1: // truncation
      bytes = bytes.slice(0, pick(bytes.length));
      break;
    case 2: // a header field set to an extreme (first record and EXTH live near the start)
      for (let n = 1 + pick(3); n > 0 && bytes.length >= 4; n--) {
        const at = pick(Math.min(bytes.length, 1200) - 3);
        bytes.set(
          [
            [0xff, 0xff, 0xff, 0xff],
            [0, 0, 0, 0],
            [0, 0, 0, 1],
            [0x7f, 0xff, 0, 0],
          ][pick(4)],
          at,
        );
      }
      break;
    case 3: // a slice moved elsewhere
      {
        const from = pick(bytes.length);
        const part = bytes.slice(from, from + pick(64));
        bytes.set(part, pick(bytes.length - part.length + 1));
      }
      break;
    default: // a random first record
      bytes = pdbFile([
        firstRecord({
          compression: [1, 2, 17480, pick(65536)][pick(4)],
          numTextRecords: pick(6),
          encoding: [1252, 65001, pick(70000)][pick(3)],
          version: pick(10),
          huffcdic: pick(6),
          numHuffcdic: pick(6),
          trailingFlags: pick(2 ** 32),
          resourceStart: pick(8),
          exth:
            rand() < 0.5
              ? [{ type: [121, 201, 100, 503][pick(4)], data: Uint8Array.from({ length: pick(9) }, () => pick(256)) }]
              : undefined,
        }),
        ...Array.from({ length: pick(6) }, () => Uint8Array.from({ length: pick(300) }, () => pick(256))),
      ]);
  }
  return bytes;
}

beforeAll(() => {
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:fuzz');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterAll(() => vi.restoreAllMocks());

it(
  `opens or rejects ${cases} mutated books with an Error, each within a second`,
  { timeout: 60_000 + cases * 50 },
  async () => {
    const rand = random(seed);
    let opened = 0;
    let slowest = 0;
    for (let n = 0; n < cases; n++) {
      const bytes = mutate(rand, seeds[n % seeds.length]);
      const began = performance.now();
      try {
        const book = await openMobiBook(bytes);
        book.getMetadata();
        for (const chapter of book.getSpine()) book.loadChapter(chapter.id);
        book.getCoverImage();
        opened++;
      } catch (err) {
        if (!(err instanceof Error))
          throw new Error(`case ${n} (seed ${seed}) failed with a non-Error: ${String(err)}`, { cause: err });
      }
      const took = performance.now() - began;
      slowest = Math.max(slowest, took);
      if (took > 1000) throw new Error(`case ${n} (seed ${seed}) took ${took.toFixed(0)} ms`);
    }
    console.log(`fuzz: ${cases} cases, ${opened} opened, slowest ${slowest.toFixed(1)} ms`);
    expect(opened).toBeGreaterThan(0);
    expect(opened).toBeLessThan(cases);
  },
);
