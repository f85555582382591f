import { useRef, useState, type MutableRefObject } from 'react';
import { readFile } from '../../host/fs';
import type { ReaderReports } from '../contract';
import { AppStore } from '../../state/appStore';
import { documentTitle } from './documentTitle';
import { buildOutline, type OutlineEntry, type OutlinePage } from './outline';
import { startPage } from './pages';
import { closePdfDocument, openPdfDocument, type PdfDocument } from './pdfjs';
import { prepareWorker } from './worker';
import { useBookLoad, type LoadToken } from '../useBookLoad';
import type { Latest } from '../useLatest';

/** One load of one book into the view. */
export interface PdfLoad {
  path: string;
  token: LoadToken;
  /** The open document, once opened and until it is released. */
  doc: PdfDocument | null;
  /** The last drawing of this load's document, settled when it ends either way. */
  rendering: Promise<unknown> | null;
  ended: boolean;
}

interface PdfDocumentTarget {
  setPageCount(count: number): void;
  setPageNumber(page: number): void;
  byPage: MutableRefObject<OutlinePage[]>;
}

// A document no longer shown is closed once its last drawing has ended, so that drawing
// still completes and saves its page.
function release(load: PdfLoad): void {
  const doc = load.doc;
  if (!doc) return;
  load.doc = null;
  void closePdfDocument(doc, load.rendering);
}

/**
 * Loads `filePath` whenever it changes: reads the file, opens it, reports the title and the
 * outline and applies the stored page. Returns the current load (its open document is what is
 * drawn), a count of documents opened, which changes each time a document opens, and whether
 * the view is to show no document, its book having failed before its document opened.
 */
export function usePdfDocument(
  filePath: string,
  reports: Latest<ReaderReports>,
  target: PdfDocumentTarget,
): { loadRef: MutableRefObject<PdfLoad | null>; openings: number; cleared: boolean } {
  const loadRef = useRef<PdfLoad | null>(null);
  const [openings, setOpenings] = useState(0);
  const { setPageCount, setPageNumber, byPage } = target;

  // eslint-disable-next-line react-hooks/immutability -- byPage is a ref object, which the rule cannot see inside a record
  const failed = useBookLoad(filePath, 'pdf', reports, (token) => {
    const load: PdfLoad = { path: filePath, token, doc: null, rendering: null, ended: false };
    loadRef.current = load;
    // eslint-disable-next-line react-hooks/immutability -- a ref object's value, set outside rendering
    byPage.current = [];

    async function run(): Promise<void> {
      prepareWorker(); // starts while the file is read
      const bytes = await readFile(filePath);
      if (!token.current) return;
      const doc = await openPdfDocument(bytes);
      load.doc = doc;
      if (!token.current) return;
      setPageCount(doc.numPages);
      setOpenings((count) => count + 1);

      const { info } = await doc.getMetadata();
      if (!token.current) return;
      reports.current.onMetaChange({ title: documentTitle(info) });

      try {
        const outline = (await doc.getOutline()) as OutlineEntry[] | null;
        if (outline && outline.length > 0 && token.current) {
          const built = await buildOutline(doc, outline, { next: 0 }, setPageNumber);
          if (token.current) {
            reports.current.onTocChange(built.toc);
            byPage.current = built.byPage;
          }
        }
      } catch {
        // A book whose outline cannot be read has no chapters.
      }
      if (!token.current) return;

      const stored = await AppStore.getPosition(filePath);
      if (!token.current) return;
      setPageNumber(startPage(stored, doc.numPages));
      token.done();
    }

    run()
      .catch(token.fail)
      .finally(() => {
        load.ended = true;
        if (!token.current) release(load);
      });

    return () => {
      if (loadRef.current === load) loadRef.current = null;
      if (load.ended) release(load);
    };
  });

  // A failure after this book's document opened leaves its pages drawn; any other failure
  // leaves nothing: the document still open would be the book shown before.
  // eslint-disable-next-line react-hooks/refs -- read on the render that the failure's own state change brings
  const cleared = failed && !loadRef.current?.doc;
  return { loadRef, openings, cleared };
}
