import ePub from 'epubjs';
import type { EpubBook, EpubRenditionSettings } from './epubTypes';

/**
 * Paginated, one page per screen. No other setting: the section frames stay sandboxed
 * "allow-same-origin" alone, so a book's scripts never run and it opens no pop-ups.
 */
export const renditionSettings: EpubRenditionSettings = {
  width: '100%',
  height: '100%',
  spread: 'none',
  flow: 'paginated',
};

/** Characters per generated location. */
export const charsPerLocation = 1600;

/** An epub.js book over exactly these bytes. */
export function openEpubBook(bytes: Uint8Array): EpubBook {
  const buffer = new ArrayBuffer(bytes.byteLength);
  new Uint8Array(buffer).set(bytes);
  return ePub(buffer) as unknown as EpubBook;
}
