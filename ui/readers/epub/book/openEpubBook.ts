import { installReaderFonts } from '../../../common/readerFonts';
import { openBook } from '../epubjs';
import { bookFiles } from './bookArchive';
import { disarmSection } from './disarmSection';
import { keepColumnsOnPages } from '../view/pageColumns';
import type { EpubBook, EpubNavEntry, EpubRenditionSettings, EpubSpine } from '../epubTypes';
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

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

const withoutFragment = (text: string) => text.split('#')[0];

/**
 * A manifest href may carry a fragment ("chapter.xhtml#top"); the section is the file. When
 * several spine items name one file, the later ones leave the reading order, so a page turn
 * never shows the same file twice.
 */
function dropSpineFragments(spine: EpubSpine): void {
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
 * The chapter list read from the text of the navigation document or NCX in one pass, at any
 * length and depth. A long list is read in a task of its own, and what the view makes of it in
 * the next: the page answers in between.
 */
async function readNavigation(text: string, format: 'nav' | 'ncx'): Promise<EpubNavEntry[]> {
  await nextTask();
  const toc = format === 'nav' ? readNavToc(text) : readNcxToc(text);
  await nextTask();
  return toc;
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
  const book = openBook((opened) => bookFiles(bytes, opened), readNavigation);
  book.spine.hooks.content.register(prepareSection);
  // The spine resolves before the book's opening, which every display waits on.
  void book.loaded.spine?.then(() => dropSpineFragments(book.spine));
  return book;
}
