import ePub from 'epubjs';
import { installReaderFonts } from '../../../common/readerFonts';
import { mendArchive, type BookArchive } from './bookArchive';
import { disarmSection } from './disarmSection';
import { keepColumnsOnPages } from '../view/pageColumns';
import type { EpubBook, EpubNavEntry, EpubRenditionSettings } from '../epubTypes';
import { readNavToc } from './readNavToc';
import { readNcxToc } from './readNcxToc';
import { boundSection } from './sectionBounds';
import { sectionAsPage } from './sectionPage';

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

/** What the fixes below reach of epub.js's book beyond the view's own needs. */
interface BookInternals {
  /** The zip, from the moment the book is created. */
  archive: BookArchive;
  packaging?: { navPath?: string; ncxPath?: string; uniqueIdentifier?: string };
  resolve(path: string): string;
  loaded: { spine?: Promise<unknown>; navigation: Promise<{ toc: readonly EpubNavEntry[] }> };
  navigation?: { toc: readonly EpubNavEntry[] };
  pageList?: { pageFromCfi(cfi: string): number; destroy(): void };
  loadNavigation(packaging: unknown): Promise<unknown>;
  spine: {
    spineItems: { href?: string; url?: string; canonical?: string; linear: boolean }[];
    spineByHref: Record<string, number>;
  };
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

const withoutFragment = (text: string) => text.split('#')[0];

/**
 * A manifest href may carry a fragment ("chapter.xhtml#top"); the section is the file. When
 * several spine items name one file, the later ones leave the reading order, so a page turn
 * never shows the same file twice.
 */
function dropSpineFragments(spine: BookInternals['spine']): void {
  const files = new Set<string>();
  spine.spineItems.forEach((section, index) => {
    if (typeof section.href !== 'string') return;
    const file = withoutFragment(section.href);
    if (file !== section.href) {
      section.href = file;
      if (section.url) section.url = withoutFragment(section.url);
      if (section.canonical) section.canonical = withoutFragment(section.canonical);
      for (const key of [file, encodeURI(file)]) {
        if (!(key in spine.spineByHref)) spine.spineByHref[key] = index;
      }
      if (files.has(file)) section.linear = false;
    }
    files.add(file);
  });
}

/**
 * The book's navigation, its entries read from the text of the navigation document or NCX in
 * one pass, at any length and depth; no entries when neither can be read.
 */
async function readNavigation(book: BookInternals): Promise<{ toc: readonly EpubNavEntry[] }> {
  const { navPath, ncxPath } = book.packaging ?? {};
  const path = navPath || ncxPath;
  let toc: EpubNavEntry[] = [];
  try {
    const text = path ? await book.archive.getText(book.resolve(path)) : undefined;
    // A long list is read in a task of its own, and what the view makes of it in the next:
    // the page answers in between.
    await nextTask();
    if (typeof text === 'string') toc = navPath ? readNavToc(text) : readNcxToc(text);
    await nextTask();
  } catch {
    // No chapter list.
  }
  return { toc };
}

/**
 * Each section before epub.js writes it into its frame: made a page, bounded, disarmed, given the
 * reader's shipped faces, and its columns kept on the page steps.
 */
export function prepareSection(doc: Document, section?: { contents?: Element }): void {
  sectionAsPage(doc, section);
  boundSection(doc);
  disarmSection(doc);
  installReaderFonts(doc);
  keepColumnsOnPages(doc);
}

/** An epub.js book over exactly these bytes. */
export function openEpubBook(bytes: Uint8Array): EpubBook {
  const buffer = new ArrayBuffer(bytes.byteLength);
  new Uint8Array(buffer).set(bytes);
  const book = ePub(buffer) as unknown as EpubBook & BookInternals;
  // The zip is read asynchronously: nothing has been read from it yet.
  mendArchive(book.archive, () => book.packaging?.uniqueIdentifier ?? '');
  book.spine.hooks.content.register(prepareSection);
  // Runs before anything else waits on the spine: it was registered first.
  void book.loaded.spine?.then(() => dropSpineFragments(book.spine));
  // In place of epub.js's own reading, which parses the navigation twice more (its entries and
  // its page list, which nothing shows) and leaves the book never ready when the parser cuts it.
  book.loadNavigation = async () => {
    // No page list is shown; the rendition asks one for the page of each location.
    book.pageList = { pageFromCfi: () => -1, destroy: () => undefined };
    book.navigation = await readNavigation(book);
    return book.navigation;
  };
  return book;
}
