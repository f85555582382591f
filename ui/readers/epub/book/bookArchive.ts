// The book's files as the view reads them from the zip's bytes, each within its size bound
// (zipEntries.ts): text is the book text (bookText.ts), an SVG image is text too, fonts
// obfuscated by encryption.xml get their own bytes back, and a section that cannot be read
// is shown as a page that says so. A file past its bound counts as missing.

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
  const read = (path: string, bound: number) => {
    const entry = entries.get(path);
    return entry ? readEntry(bytes, entry, bound) : null;
  };
  const textOf = (path: string) => {
    const data = read(path, largestText);
    return data && bookText(data);
  };

  let sections: Set<string> | undefined;
  const isSection = (path: string) => {
    const items = book.spine.spineItems ?? [];
    if (items.length === 0) return false;
    sections ??= new Set(items.map((item) => (item.url ? zipPathOf(item.url) : null)).filter((p) => p !== null));
    return sections.has(path);
  };

  let obfuscated: Map<string, string> | undefined;
  const obfuscatedFonts = () => {
    if (obfuscated) return obfuscated;
    const text = textOf(encryptionPath);
    try {
      obfuscated = text ? obfuscatedResources(new DOMParser().parseFromString(text, 'application/xml')) : new Map();
    } catch {
      obfuscated = new Map();
    }
    return obfuscated;
  };

  return {
    text(path) {
      const text = textOf(path) ?? (isSection(path) ? unreadablePage : null);
      return text === null ? undefined : Promise.resolve(text);
    },
    blob(path, type) {
      // An SVG image is XML too, parsed by the frame's image loader.
      if (type === 'image/svg+xml' || /\.svg$/i.test(path)) {
        const text = textOf(path);
        return text === null ? undefined : Promise.resolve(new Blob([text], { type: 'image/svg+xml' }));
      }
      const data = read(path, largestBinary);
      if (!data) return undefined;
      const algorithm = obfuscatedFonts().get(path);
      // The file's bytes are never shared memory.
      const plain = algorithm
        ? deobfuscateFont(data, algorithm, book.packaging?.uniqueIdentifier ?? '')
        : (data as Uint8Array<ArrayBuffer>);
      return Promise.resolve(new Blob([plain], { type }));
    },
  };
}
