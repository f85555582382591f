// The one place that talks to PDF.js: the worker set-up and opening a document.

import { GlobalWorkerOptions, getDocument, type PDFDocumentProxy } from 'pdfjs-dist';
import workerAsset from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

// Documents are parsed on a module worker served from the page's own origin.
GlobalWorkerOptions.workerSrc = new URL(workerAsset, import.meta.url).href;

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

/** Opens a copy of exactly the file's bytes; rejects when PDF.js cannot open it. */
export function openPdfDocument(bytes: Uint8Array): Promise<PdfDocument> {
  const data = bytes.slice().buffer;
  return getDocument({ data, ...pdfDataUrls() }).promise;
}
