// The MOBI books of make bench, made here from seeded pseudo-random words: a text-only book
// of about 3 MB and a 14 MB one whose images take most of the file. PalmDOC text with the
// multibyte trailing entry that real books carry.
import { firstRecord, pdbFile } from '../../ui/testing/mobiBooks';
import { palmDocCompress } from './palmdocCompress';

const words = ['lamp', 'keeper', 'storm', 'gallery', 'caf\u00e9', 'tide', 'harbour', '\u201cquoted\u201d', 'rock', 'gull'];

interface BenchBook {
  name: string;
  bytes: Uint8Array;
}

function bookText(targetBytes: number, images: number): Uint8Array {
  const parts = ['<html><head><guide></guide></head><body>'];
  let size = 0;
  let seed = 1;
  for (let chapter = 0; size < targetBytes; chapter++) {
    parts.push(`<mbp:pagebreak/><h1>Chapter ${chapter}</h1>`);
    if (chapter < images) parts.push(`<p><img recindex="${String(chapter + 1).padStart(5, '0')}"/></p>`);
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

// A JPEG's start followed by bytes that do not compress, as photographs do not.
function image(bytes: number, seed: number): Uint8Array {
  const out = new Uint8Array(bytes);
  let state = seed >>> 0 || 1;
  for (let i = 0; i < bytes; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    out[i] = state & 0xff;
  }
  out.set([0xff, 0xd8, 0xff, 0xe0]);
  return out;
}

function buildBook(textBytes: number, images: Uint8Array[]): Uint8Array {
  const text = bookText(textBytes, images.length);
  const records: Uint8Array[] = [];
  for (let at = 0; at < text.length; at += 4096) {
    const compressed = palmDocCompress(text.subarray(at, at + 4096));
    // Trailing flags 1: a multibyte tail of one byte (no character crosses the record's end here).
    const record = new Uint8Array(compressed.length + 1);
    record.set(compressed);
    records.push(record);
  }
  const first = firstRecord({
    compression: 2,
    numTextRecords: records.length,
    textLength: text.length,
    title: 'Bench Book',
    trailingFlags: 1,
    resourceStart: images.length ? records.length + 1 : undefined,
    exth: [{ type: 100, data: 'Bench' }],
  });
  return pdbFile([first, ...records, ...images]);
}

export function benchBooks(): BenchBook[] {
  const photos = Array.from({ length: 45 }, (_, k) => image(240_000, k + 7));
  return [
    { name: 'text.mobi', bytes: buildBook(9 << 20, []) },
    { name: 'images.mobi', bytes: buildBook(9 << 20, photos) },
  ];
}
