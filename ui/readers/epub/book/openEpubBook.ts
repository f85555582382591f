import ePub from 'epubjs';
import { installReaderFonts } from '../../../common/readerFonts';
import { mendArchive, type BookArchive } from './bookArchive';
import { disarmSection } from './disarmSection';
import { keepColumnsOnPages } from '../view/pageColumns';
import type { EpubBook, EpubNavEntry, EpubRenditionSettings } from '../epubTypes';
import { readNcxToc } from './readNcxToc';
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
  /** The zip, from the moment the book is created; `urlCache` maps a path to its object URL. */
  archive: BookArchive & { urlCache?: Record<string, string>; destroy?: () => void };
  /** The object URLs that sections load their resources by, style sheets' rewritten copies included. */
  resources?: { replacementUrls?: unknown[] };
  packaging?: { navPath?: string; ncxPath?: string; uniqueIdentifier?: string };
  load(path: string): Promise<Document>;
  loaded: { spine?: Promise<unknown>; navigation: Promise<{ toc: readonly EpubNavEntry[] }> };
  spine: {
    spineItems: { href?: string; url?: string; canonical?: string; linear: boolean }[];
    spineByHref: Record<string, number>;
  };
}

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

/** The navigation with an NCX's entries read by their nesting; epub.js's own when that fails. */
async function nestedNavigation(book: BookInternals, navigation: { toc: readonly EpubNavEntry[] }) {
  const { navPath, ncxPath } = book.packaging ?? {};
  if (navPath || !ncxPath) return navigation;
  try {
    navigation.toc = readNcxToc(await book.load(ncxPath));
  } catch {
    // Keep the entries epub.js read.
  }
  return navigation;
}

/**
 * Each section before epub.js writes it into its frame: made a page, disarmed, given the
 * reader's shipped faces, and its columns kept on the page steps.
 */
export function prepareSection(doc: Document, section?: { contents?: Element }): void {
  sectionAsPage(doc, section);
  disarmSection(doc);
  installReaderFonts(doc);
  keepColumnsOnPages(doc);
}

/**
 * The book's object URLs, which epub.js's own `destroy` leaves alive (it revokes its archive's
 * paths instead, and never its style sheets' rewritten copies), and with them the resources'
 * bytes.
 */
function revokeObjectUrls(book: BookInternals): void {
  const urls = [...Object.values(book.archive.urlCache ?? {}), ...(book.resources?.replacementUrls ?? [])];
  for (const url of urls) if (typeof url === 'string' && url.startsWith('blob:')) URL.revokeObjectURL(url);
}

/** An epub.js book over exactly these bytes. */
export function openEpubBook(bytes: Uint8Array): EpubBook {
  const buffer = new ArrayBuffer(bytes.byteLength);
  new Uint8Array(buffer).set(bytes);
  const book = ePub(buffer) as unknown as EpubBook & BookInternals;
  // The zip is read asynchronously: nothing has been read from it yet.
  mendArchive(book.archive, () => book.packaging?.uniqueIdentifier ?? '');
  book.spine.hooks.content.register(prepareSection);
  // Both run before anything else waits on the book: they were registered first.
  void book.loaded.spine?.then(() => dropSpineFragments(book.spine));
  book.loaded.navigation = book.loaded.navigation.then((navigation) => nestedNavigation(book, navigation));
  // The book's destroy ends its archive before its resources.
  const { archive } = book;
  const destroyArchive = archive.destroy?.bind(archive);
  if (destroyArchive) {
    archive.destroy = () => {
      revokeObjectUrls(book);
      destroyArchive();
    };
  }
  return book;
}
