// The one place that talks to PDF.js: the worker set-up and opening a document.

import { GlobalWorkerOptions, PDFWorker, getDocument, type PDFDocumentProxy } from 'pdfjs-dist';
import { pdfWorkerSrc, startPdfWorker, type StartedWorker } from './worker';

// Used by PDF.js only where the shared worker could not start.
GlobalWorkerOptions.workerSrc = pdfWorkerSrc;
startPdfWorker();

export type PdfDocument = PDFDocumentProxy;

/**
 * Where the page's build puts PDF.js's data files (see vite.config.ts): the character maps
 * and the standard fonts that documents with non-embedded fonts (CJK ones above all) need.
 */
function pdfDataUrls(base: string | URL = import.meta.url) {
  return {
    cMapUrl: new URL('/pdfjs/cmaps/', base).href,
    cMapPacked: true,
    standardFontDataUrl: new URL('/pdfjs/standard_fonts/', base).href,
  };
}

let shared: { started: StartedWorker; pdfWorker: PDFWorker } | null = null;

// PDF.js's side of the shared worker. A document's destruction ends only that document there:
// PDF.js ends a worker only when it made it for the document itself.
function sharedWorker() {
  const started = startPdfWorker();
  if (!started) return null;
  if (shared?.started !== started) {
    shared?.pdfWorker.destroy();
    shared = { started, pdfWorker: PDFWorker.fromPort({ port: started.worker }) as PDFWorker };
  }
  return shared;
}

/** Opens a copy of exactly the file's bytes; rejects when PDF.js cannot open it. */
export function openPdfDocument(bytes: Uint8Array): Promise<PdfDocument> {
  const open = (worker?: PDFWorker) =>
    getDocument({ data: bytes.slice().buffer, ...pdfDataUrls(), ...(worker && { worker }) });
  const shared = sharedWorker();
  if (!shared) return open().promise;
  const task = open(shared.pdfWorker);
  return shared.started.running.then(
    () => task.promise,
    () => {
      // PDF.js then tries a worker of its own, and else parses on the page's thread.
      void task.destroy();
      return open().promise;
    },
  );
}
