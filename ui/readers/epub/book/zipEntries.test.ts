import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { inflated, storedData, zipEntries, type ZipEntry } from './zipEntries';

// As the locations worker reads an entry: its stored data, then inflated.
function bytesOf(book: Uint8Array, entry: ZipEntry): Uint8Array | null {
  const data = storedData(book, entry);
  return data && inflated(data, entry.method, entry.size);
}

const text = new TextEncoder().encode('<p>The same words again. </p>'.repeat(200));
const book = zipSync({
  mimetype: [new TextEncoder().encode('application/epub+zip'), { level: 0 }],
  'OEBPS/stored.xhtml': [text, { level: 0 }],
  'OEBPS/packed.xhtml': [text, { level: 9 }],
  'OEBPS/é.xhtml': text,
});

describe('zip entries', () => {
  const entries = zipEntries(book)!;

  it('reads stored and deflated files by their names', () => {
    expect([...entries.keys()]).toEqual(['mimetype', 'OEBPS/stored.xhtml', 'OEBPS/packed.xhtml', 'OEBPS/é.xhtml']);
    for (const name of ['OEBPS/stored.xhtml', 'OEBPS/packed.xhtml', 'OEBPS/é.xhtml']) {
      expect(bytesOf(book, entries.get(name)!)).toEqual(text);
    }
  });

  it.each<[string, (entry: ZipEntry) => ZipEntry]>([
    ['a stated size it does not inflate to', (entry) => ({ ...entry, size: entry.size - 1 })],
    ['a stated size deflate cannot reach', (entry) => ({ ...entry, size: entry.compressedSize * 2000 })],
    ['a size above the largest read', (entry) => ({ ...entry, size: 65 * 1024 * 1024 })],
    ['an unknown method', (entry) => ({ ...entry, method: 12 })],
    ['a header outside the file', (entry) => ({ ...entry, header: book.length })],
  ])('gives no bytes for %s', (_name, change) => {
    expect(bytesOf(book, change(entries.get('OEBPS/packed.xhtml')!))).toBeNull();
  });

  it('finds no directory in bytes that are no zip', () => {
    expect(zipEntries(text)).toBeNull();
    expect(zipEntries(book.subarray(0, book.length - 30))).toBeNull();
  });
});
