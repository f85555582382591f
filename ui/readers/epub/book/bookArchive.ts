// The book's files as the view reads them from the zip's bytes, each within its size bound
// (zipEntries.ts): text is the book text (bookText.ts), an SVG image is text too, and fonts
// obfuscated by encryption.xml get their own bytes back. A file past its bound, or broken,
// reads as empty (an image or a font then draws nothing, a package document fails the
// book's opening), and a section that cannot be read is a page that says so.

import { zipPathOf, type BookFiles } from '../epubjs';
import type { EpubPackaging, EpubSection } from '../epubTypes';
import { bookText } from './bookText';
import { deobfuscateFont, obfuscatedResources } from './fontObfuscation';
import { boundSectionMarkup } from './sectionBounds';
import { largestBinary, largestText, readEntry, zipEntries } from './zipEntries';

const encryptionPath = 'META-INF/encryption.xml';

/** The text of a section whose file is missing, too large or broken. */
export const unreadableSection = 'This section could not be read.';

const unreadablePage = `<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title></title></head><body><p>${unreadableSection}</p></body></html>`;

/** What is read of the book: its sections' addresses and its package's identifier, once there. */
interface FilesBook {
  spine: { spineItems?: readonly Pick<EpubSection, 'url'>[] };
  packaging?: EpubPackaging;
}

/**
 * How much the files kept as blobs (images, fonts, audio, SVG) may inflate beyond their stored
 * size, all together. Real books store them compressed already, so they grow by a few MiB in
 * all, while many entries each under its bound would add up; and a blob costs about four times
 * its size across the app's processes once a frame shows it.
 */
export const mostBlobGrowth = 128 * 1024 * 1024;

/**
 * The files of the zip `bytes` as `book` reads them, or null when `bytes` is no zip. A blob
 * whose growth would pass what is left of `blobGrowth` reads as empty.
 */
export function bookFiles(bytes: Uint8Array, book: FilesBook, blobGrowth = mostBlobGrowth): BookFiles | null {
  const entries = zipEntries(bytes);
  if (!entries) return null;
  // Null for a file the zip does not hold; else its bytes, or null when it cannot be read.
  const read = (path: string, bound: number) => {
    const entry = entries.get(path);
    return entry ? readEntry(bytes, entry, bound) : null;
  };
  // A blob's bytes, its growth taken from what is left before it inflates (and given back when it cannot be read).
  let growthLeft = blobGrowth;
  const readBlob = (path: string, bound: number) => {
    const entry = entries.get(path);
    if (!entry) return null;
    const growth = Math.max(0, Math.min(entry.size, bound) - entry.compressedSize);
    if (growth > growthLeft) return Promise.resolve(null);
    growthLeft -= growth;
    return readEntry(bytes, entry, bound).then((data) => {
      if (!data) growthLeft += growth;
      return data;
    });
  };

  let sections: Set<string> | undefined;
  const isSection = (path: string) => {
    const items = book.spine.spineItems ?? [];
    if (items.length === 0) return false;
    sections ??= new Set(items.map((item) => (item.url ? zipPathOf(item.url) : null)).filter((p) => p !== null));
    return sections.has(path);
  };

  let obfuscated: Promise<Map<string, string>> | undefined;
  const obfuscatedFonts = () =>
    (obfuscated ??= (async () => {
      const data = await read(encryptionPath, largestText);
      if (!data) return new Map<string, string>();
      return obfuscatedResources(new DOMParser().parseFromString(bookText(data), 'application/xml'));
    })().catch(() => new Map<string, string>()));

  return {
    text(path) {
      const reading = read(path, largestText);
      if (!reading) return isSection(path) ? Promise.resolve(unreadablePage) : undefined;
      // A section's markup is cut to its bound before anything parses it.
      return reading.then((data) => {
        if (!data) return isSection(path) ? unreadablePage : '';
        return isSection(path) ? boundSectionMarkup(bookText(data)) : bookText(data);
      });
    },
    blob(path, type) {
      // An SVG image is XML too, parsed by the frame's image loader.
      if (type === 'image/svg+xml' || /\.svg$/i.test(path)) {
        const reading = readBlob(path, largestText);
        return reading?.then((data) => new Blob(data ? [bookText(data)] : [], { type: 'image/svg+xml' }));
      }
      const reading = readBlob(path, largestBinary);
      return reading?.then(async (data) => {
        if (!data) return new Blob([], { type });
        const algorithm = (await obfuscatedFonts()).get(path);
        // The file's bytes are never shared memory.
        const plain = algorithm
          ? deobfuscateFont(data, algorithm, book.packaging?.uniqueIdentifier ?? '')
          : (data as Uint8Array<ArrayBuffer>);
        return new Blob([plain], { type });
      });
    },
  };
}
