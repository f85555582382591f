import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import { readFile } from '../../host/fs';
import { loadErrorTitleOf, type ReaderViewProps } from '../../shell/readerView';
import { AppStore } from '../../state/appStore';
import { documentTitle } from './documentTitle';
import { buildOutline, type OutlineEntry, type OutlinePage } from './outline';
import { startPage } from './pages';
import { openPdfDocument, type PdfDocument } from './pdfjs';

export const loadErrorTitle = loadErrorTitleOf.pdf;

/** One load of one book into the view. */
export interface PdfLoad {
  path: string;
  /** False once the view has moved to another book or unmounted. */
  current: boolean;
  /** The open document, once opened and until it is released. */
  doc: PdfDocument | null;
  /** The last drawing of this load's document, settled when it ends either way. */
  rendering: Promise<unknown> | null;
  ended: boolean;
}

type LoadReports = Pick<ReaderViewProps, 'onMetaChange' | 'onTocChange'>;

interface PdfDocumentTarget {
  setPageCount(count: number): void;
  setPageNumber(page: number): void;
  byPage: MutableRefObject<OutlinePage[]>;
}

// A document no longer shown is destroyed once its last drawing has ended, so that drawing
// still completes and saves its page.
function release(load: PdfLoad): void {
  const doc = load.doc;
  if (!doc) return;
  load.doc = null;
  void Promise.resolve(load.rendering)
    .catch(() => undefined)
    .then(() => doc.destroy())
    .catch(() => undefined);
}

/**
 * Loads `filePath` whenever it changes: reads the file, opens it, reports the title and the
 * outline and applies the stored page. Returns the current load (its open document is what is
 * drawn) and a count of documents opened, which changes each time a document opens.
 */
export function usePdfDocument(
  filePath: string,
  onCalculating: (busy: boolean) => void,
  reports: MutableRefObject<LoadReports>,
  target: PdfDocumentTarget,
): { loadRef: MutableRefObject<PdfLoad | null>; openings: number } {
  const loadRef = useRef<PdfLoad | null>(null);
  const [openings, setOpenings] = useState(0);
  const { setPageCount, setPageNumber, byPage } = target;

  useEffect(() => {
    const load: PdfLoad = { path: filePath, current: true, doc: null, rendering: null, ended: false };
    loadRef.current = load;
    byPage.current = [];
    onCalculating(true);

    async function run(): Promise<void> {
      const bytes = await readFile(filePath);
      if (!load.current) return;
      const doc = await openPdfDocument(bytes);
      load.doc = doc;
      if (!load.current) return;
      setPageCount(doc.numPages);
      setOpenings((count) => count + 1);

      const { info } = await doc.getMetadata();
      if (!load.current) return;
      reports.current.onMetaChange({ title: documentTitle(info) });

      try {
        const outline = (await doc.getOutline()) as OutlineEntry[] | null;
        if (outline && outline.length > 0 && load.current) {
          const built = await buildOutline(doc, outline, { next: 0 }, setPageNumber);
          if (load.current) {
            reports.current.onTocChange(built.toc);
            byPage.current = built.byPage;
          }
        }
      } catch {
        // A book whose outline cannot be read has no chapters.
      }
      if (!load.current) return;

      const stored = await AppStore.getPosition(filePath);
      if (!load.current) return;
      setPageNumber(startPage(stored, doc.numPages));
      onCalculating(false);
    }

    run()
      .catch((error: unknown) => {
        console.error('Failed to load PDF:', error);
        if (!load.current) return;
        reports.current.onMetaChange({ title: loadErrorTitle });
        onCalculating(false);
      })
      .finally(() => {
        load.ended = true;
        if (!load.current) release(load);
      });

    return () => {
      load.current = false;
      if (loadRef.current === load) loadRef.current = null;
      if (load.ended) release(load);
    };
    // Only a new book starts a load; the callbacks are read through `reports`.
  }, [filePath]);

  return { loadRef, openings };
}
