import { inflateRawSync } from 'node:zlib';
import { zipSync } from 'fflate';
import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { bombEntry, deflateBomb, fileEntry, rawZip } from '../../../../tests/fixtures/epub/zipBombs';
import { inflated, largestBinary, largestText, readEntry, storedData, zipEntries, type ZipEntry } from './zipEntries';

const text = new TextEncoder().encode('<p>The same words again. </p>'.repeat(200));
const book = zipSync({
  mimetype: [new TextEncoder().encode('application/epub+zip'), { level: 0 }],
  'OEBPS/stored.xhtml': [text, { level: 0 }],
  'OEBPS/packed.xhtml': [text, { level: 9 }],
  'OEBPS/é.xhtml': text,
});

const read = (zip: Uint8Array, name: string, bound = largestText) => readEntry(zip, zipEntries(zip)!.get(name)!, bound);
const textOf = (bytes: Uint8Array | null) => bytes && new TextDecoder().decode(bytes);

describe('zip entries', () => {
  const entries = zipEntries(book)!;

  it('reads stored and deflated files by their names', async () => {
    expect([...entries.keys()]).toEqual(['mimetype', 'OEBPS/stored.xhtml', 'OEBPS/packed.xhtml', 'OEBPS/é.xhtml']);
    for (const name of ['OEBPS/stored.xhtml', 'OEBPS/packed.xhtml', 'OEBPS/é.xhtml']) {
      expect(await read(book, name)).toEqual(text);
      // As the locations worker reads it, from the stored data alone.
      const entry = entries.get(name)!;
      expect(inflated(storedData(book, entry)!, entry.method, entry.size, largestText)).toEqual(text);
    }
  });

  it.each<[string, (entry: ZipEntry) => ZipEntry]>([
    ['a stated size below what it inflates to', (entry) => ({ ...entry, size: entry.size - 1 })],
    ['a stated size above what it inflates to', (entry) => ({ ...entry, size: entry.size + 1 })],
    ['a stated size deflate cannot reach', (entry) => ({ ...entry, size: entry.compressedSize * 2000 })],
    ['a stated size above the bound', (entry) => ({ ...entry, size: largestText + 1 })],
    ['an unknown method', (entry) => ({ ...entry, method: 12 })],
    ['a header outside the file', (entry) => ({ ...entry, header: book.length })],
    ['stored data cut short', (entry) => ({ ...entry, compressedSize: entry.compressedSize - 10 })],
  ])('gives no bytes for %s', async (_name, change) => {
    expect(await readEntry(book, change(entries.get('OEBPS/packed.xhtml')!), largestText)).toBeNull();
  });

  it('finds no directory in bytes that are no zip', () => {
    expect(zipEntries(text)).toBeNull();
    expect(zipEntries(book.subarray(0, book.length - 30))).toBeNull();
  });

  it('takes the last of two entries of one name, as epub.js reads the zip', async () => {
    const zip = rawZip([
      fileEntry('EPUB/a.xhtml', 'first'),
      fileEntry('EPUB/b.xhtml', 'other'),
      fileEntry('EPUB/a.xhtml', 'second'),
    ]);
    const theirs = await (await JSZip.loadAsync(zip)).file('EPUB/a.xhtml')!.async('string');
    expect(theirs).toBe('second');
    expect(textOf(await read(zip, 'EPUB/a.xhtml'))).toBe(theirs);
  });
});

describe('archive bombs', () => {
  const twoGigabytes = 2 * 1024 ** 3 - 1;

  it('are deflate streams of a thousandth of their size', () => {
    const small = deflateBomb(100_000);
    expect(inflateRawSync(small.data)).toEqual(Buffer.alloc(small.size, 'a'));
    const big = deflateBomb(twoGigabytes);
    expect(big.data.length).toBeLessThan(2.1 * 1024 * 1024);
    expect(big.size).toBeGreaterThanOrEqual(twoGigabytes);
  });

  it('inflate to what they hold when their size is stated and under the bound', async () => {
    const zip = rawZip([bombEntry('a.png', 5 * 1024 * 1024)]);
    const bytes = (await read(zip, 'a.png', largestBinary))!;
    expect(bytes.length).toBe(deflateBomb(5 * 1024 * 1024).size);
    expect(bytes.every((byte) => byte === 97)).toBe(true);
  });

  it.each([
    ['their true size', twoGigabytes, undefined],
    ['1,000 bytes', twoGigabytes, 1000],
    ['a size under the bound', twoGigabytes, 10 * 1024 * 1024],
    ['a size just under the bound', twoGigabytes, largestBinary],
    // Small enough to inflate in one call.
    ['1,000 bytes, 8 MiB in 8 KB', 8 * 1024 * 1024, 1000],
  ])('count as missing when the headers state %s', async (_name, size, stated) => {
    const zip = rawZip([bombEntry('bomb.png', size, stated)]);
    expect(await read(zip, 'bomb.png', largestBinary)).toBeNull();
  });
});
