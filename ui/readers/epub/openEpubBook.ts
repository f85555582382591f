import ePub from 'epubjs';
import type { EpubBook, EpubRenditionSettings } from './epubTypes';

/**
 * Paginated, one page per screen. The section frames are sandboxed "allow-same-origin
 * allow-scripts" so that the page's own listeners run in them (WebKit runs none in a
 * frame without "allow-scripts"); the book's own code is taken out of every section
 * (`disarmSection`), and without "allow-popups" it opens no pop-ups.
 */
export const renditionSettings: EpubRenditionSettings = {
  width: '100%',
  height: '100%',
  spread: 'none',
  flow: 'paginated',
  allowScriptedContent: true,
};

/** Characters per generated location. */
export const charsPerLocation = 1600;

/** An epub.js book over exactly these bytes. */
export function openEpubBook(bytes: Uint8Array): EpubBook {
  const buffer = new ArrayBuffer(bytes.byteLength);
  new Uint8Array(buffer).set(bytes);
  return ePub(buffer) as unknown as EpubBook;
}
