// The one place that talks to epub.js: a book whose files are read through the reader's own
// archive reads (epub.js's zip is never read), and epub.js's CFI writer. The internals reached
// here and typed in epubTypes.ts are checked against the pinned version by epubjs.test.ts.

import { Book, EpubCFI } from 'epubjs';
import Archive from 'epubjs/src/archive';
import DefaultViewManager from 'epubjs/src/managers/default';
import mime from 'epubjs/src/utils/mime';
import type { EpubBook, EpubNavEntry, EpubPackaging, EpubRendition, EpubRenditionSettings } from './epubTypes';

/** A book's files by their zip paths: a file's text or bytes, or undefined for one it does not hold. */
export interface BookFiles {
  text(path: string): Promise<string> | undefined;
  /** `type` is the media type epub.js gives the file. */
  blob(path: string, type: string): Promise<Blob> | undefined;
}

/** The zip path behind one of epub.js's archive addresses (absolute paths, percent-encoded), or null. */
export function zipPathOf(url: string): string | null {
  try {
    return decodeURIComponent(url.slice(1));
  } catch {
    return null;
  }
}

function dataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

// epub.js's archive with its three reads replaced: `request` and `createUrl`, which the
// book calls, read through them.
class FilesArchive extends Archive {
  constructor(private readonly files: BookFiles) {
    super();
  }

  getText(url: string): Promise<string> | undefined {
    const path = zipPathOf(url);
    return path === null ? undefined : this.files.text(path);
  }

  getBlob(url: string, mimeType?: string): Promise<Blob> | undefined {
    const path = zipPathOf(url);
    return path === null ? undefined : this.files.blob(path, mimeType || mime.lookup(path));
  }

  getBase64(url: string, mimeType?: string): Promise<string> | undefined {
    return this.getBlob(url, mimeType)?.then(dataUrl);
  }

  // An SVG section is parsed as a document (epub.js would hand its text on as it is).
  handleResponse(response: unknown, type?: string): unknown {
    return type === 'svg' && typeof response === 'string'
      ? new DOMParser().parseFromString(response, 'image/svg+xml')
      : super.handleResponse(response, type);
  }
}

// epub.js's manager leaves two listeners on the window, each holding it, its rendition and so
// its book after the book is destroyed: one for "unload" (which nothing removes) and one for
// "orientationchange" (which its stage removes under another name).
class ViewManager extends DefaultViewManager {
  addEventListeners(): void {
    const scroller = this.settings.fullsize ? window : this.container;
    this._onScroll = this.onScroll.bind(this);
    scroller.addEventListener('scroll', this._onScroll);
  }

  destroy(): void {
    const orientationChanged = this.stage?.orientationChangeFunc;
    if (orientationChanged) window.removeEventListener('orientationchange', orientationChanged);
    super.destroy();
  }
}

/** Where epub.js keeps the object URLs it makes for a book's resources. */
interface ObjectUrlHolders {
  archive?: { urlCache?: Record<string, unknown> };
  resources?: { replacementUrls?: unknown[] };
}

/** Reads a book's chapter list from the text of its navigation document ("nav") or NCX. */
export type ReadToc = (text: string, format: 'nav' | 'ncx') => Promise<EpubNavEntry[]>;

type BookClass = new (input: ArrayBuffer) => EpubBook & {
  archive?: FilesArchive;
  resolve(path: string): string;
  /** Set until the book is destroyed. */
  loading?: unknown;
  navigation?: { toc: readonly EpubNavEntry[] };
  pageList?: { pageFromCfi(cfi: string): number; destroy(): void };
};

/**
 * An epub.js book whose files are `files(book)`, given once the book exists; null there (no
 * zip) fails the book's opening as any unreadable file does.
 */
export function openBook(files: (book: EpubBook) => BookFiles | null, readToc: ReadToc): EpubBook {
  class FilesBook extends (Book as unknown as BookClass) {
    // epub.js's own destroy leaves the book's object URLs alive (its archive revokes its paths,
    // not their URLs, and nothing revokes the style sheets' rewritten copies), and with them the
    // resources' bytes.
    destroy(): void {
      const book = this as unknown as ObjectUrlHolders;
      const urls = new Set([
        ...Object.values(book.archive?.urlCache ?? {}),
        ...(book.resources?.replacementUrls ?? []),
      ]);
      for (const url of urls) if (typeof url === 'string' && url.startsWith('blob:')) URL.revokeObjectURL(url);
      super.destroy();
    }

    // In place of epub.js's own reading of the navigation, which parses it twice more (its
    // entries and its page list, which nothing shows) and leaves the book never ready when its
    // parser cuts the file. A file that cannot be read gives no chapters.
    loadNavigation(packaging: EpubPackaging): Promise<unknown> {
      // No page list is shown; the rendition asks one for the page of each location.
      this.pageList = { pageFromCfi: () => -1, destroy: () => undefined };
      const { navPath, ncxPath } = packaging;
      const path = navPath || ncxPath;
      const text = path ? this.archive?.getText(this.resolve(path)) : undefined;
      return Promise.resolve(text)
        .then((read) => (typeof read === 'string' ? readToc(read, navPath ? 'nav' : 'ncx') : []))
        .catch(() => [])
        .then((toc) => {
          // A book destroyed meanwhile has nothing left to resolve its navigation on.
          if (!this.loading) return new Promise(() => {});
          this.navigation = { toc };
        });
    }

    renderTo(element: Element, settings: EpubRenditionSettings): EpubRendition {
      return super.renderTo(element, { ...settings, manager: ViewManager });
    }

    unarchive(): Promise<unknown> {
      const found = files(this);
      if (!found) return Promise.reject(new Error('The file is not a zip archive'));
      this.archive = new FilesArchive(found);
      return Promise.resolve(this.archive);
    }
  }
  // epub.js reads nothing of its input here: the files hold the book's bytes.
  return new FilesBook(new ArrayBuffer(0));
}

const cfiWriter = new EpubCFI() as unknown as {
  parseComponent(component: string): unknown;
  segmentString(segment: unknown): string;
  compare(a: string, b: string): number;
};

/** Below 0 when CFI `a` comes before `b` in the book, 0 at the same place, above 0 after it. */
export function compareCfis(a: string, b: string): number {
  return cfiWriter.compare(a, b);
}

/** epub.js's written form of a spine item's CFI base, as its locations carry it. */
export function writtenCfiBase(cfiBase: string): string {
  return cfiWriter.segmentString(cfiWriter.parseComponent(cfiBase));
}
