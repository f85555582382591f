// The book's files as the view reads them from the zip's bytes, each within its size bound
// (zipEntries.ts): text is the book text (bookText.ts), an SVG image is text too, and fonts
// obfuscated by encryption.xml get their own bytes back. A file past its bound, or broken,
// reads as empty (an image or a font then draws nothing, a package document fails the
// book's opening), and a section that cannot be read is a page that says so.

import { zipPathOf, type BookFiles } from '../epubjs';
import type { EpubBook } from '../epubTypes';
import { bookText } from './bookText';
import { deobfuscateFont, obfuscatedResources } from './fontObfuscation';
import { largestBinary, largestText, readEntry, zipEntries } from './zipEntries';

const encryptionPath = 'META-INF/encryption.xml';

/** The text of a section whose file is missing, too large or broken. */
export const unreadableSection = 'This section could not be read.';

const unreadablePage = `<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title></title></head><body><p>${unreadableSection}</p></body></html>`;

/** The files of the zip `bytes` as `book` reads them, or null when `bytes` is no zip. */
export function bookFiles(bytes: Uint8Array, book: EpubBook): BookFiles | null {
  const entries = zipEntries(bytes);
  if (!entries) return null;
  // Null for a file the zip does not hold; else its bytes, or null when it cannot be read.
  const read = (path: string, bound: number) => {
    const entry = entries.get(path);
    return entry ? readEntry(bytes, entry, bound) : null;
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
      return reading.then((data) => (data ? bookText(data) : isSection(path) ? unreadablePage : ''));
    },
    blob(path, type) {
      // An SVG image is XML too, parsed by the frame's image loader.
      if (type === 'image/svg+xml' || /\.svg$/i.test(path)) {
        const reading = read(path, largestText);
        return reading?.then((data) => new Blob(data ? [bookText(data)] : [], { type: 'image/svg+xml' }));
      }
      const reading = read(path, largestBinary);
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
