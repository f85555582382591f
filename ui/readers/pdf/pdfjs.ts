// The one place that talks to PDF.js: the worker set-up, opening and closing a document.

import { GlobalWorkerOptions, PDFWorker, getDocument, type PDFDocumentProxy } from 'pdfjs-dist';
import { maxImageBytesOnPage, maxImagePixels } from './limits';
import { pdfWorkerSrc, prepareWorker, takeWorker } from './worker';

// Used by PDF.js only where a worker of ours could not start.
GlobalWorkerOptions.workerSrc = pdfWorkerSrc;
prepareWorker();

export type PdfDocument = PDFDocumentProxy;

/** How long a closing document's worker is given to end it before the worker is ended anyway. */
const closeGraceMs = 2000;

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

/**
 * Glyphs are drawn as paths from the document's own font files, not loaded as font faces:
 * measured after 50 pages of a text book, 7 to 12 MiB less, at the same turn. A font that
 * the document does not embed is still drawn with the system font found for it (see
 * tools/pdfjsSystemFonts.ts).
 */
const fontOptions = { disableFontFace: true, useSystemFonts: true };

/** An image past these is left out of its page (see limits.ts); larger ones are scaled down. */
const imageLimits = { maxImageSize: maxImagePixels, canvasMaxAreaInBytes: maxImageBytesOnPage };

// Each document's own worker, ended with it.
const endWorker = new WeakMap<PdfDocument, () => void>();

/** Opens a copy of exactly the file's bytes on a worker of its own; rejects when PDF.js cannot open it. */
export async function openPdfDocument(bytes: Uint8Array): Promise<PdfDocument> {
  const open = (worker?: PDFWorker) =>
    getDocument({
      data: bytes.slice().buffer,
      ...pdfDataUrls(),
      ...fontOptions,
      ...imageLimits,
      ...(worker && { worker }),
    });
  const started = takeWorker();
  // Without a worker of ours PDF.js makes one for the document and ends it with it.
  if (!started) return open().promise;
  const pdfWorker = PDFWorker.fromPort({ port: started.worker }) as PDFWorker;
  const end = () => {
    pdfWorker.destroy();
    started.worker.terminate();
  };
  const task = open(pdfWorker);
  try {
    await started.running;
  } catch {
    // PDF.js then tries a worker of its own, and else parses on the page's thread.
    void task.destroy();
    end();
    return open().promise;
  }
  try {
    const doc = await task.promise;
    endWorker.set(doc, end);
    return doc;
  } catch (error) {
    end();
    throw error;
  }
}

// Settles when `promise` does, or after `ms`.
function within(promise: Promise<unknown>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    void promise
      .catch(() => undefined)
      .then(() => {
        clearTimeout(timer);
        resolve();
      });
  });
}

/**
 * Ends `doc` once `drawing` (its last drawing) has settled, and then its worker: a worker busy
 * with a page is given `closeGraceMs` for each step and is ended after that either way.
 */
export async function closePdfDocument(doc: PdfDocument, drawing: Promise<unknown> | null): Promise<void> {
  await within(Promise.resolve(drawing), closeGraceMs);
  await within(doc.destroy(), closeGraceMs);
  endWorker.get(doc)?.();
  endWorker.delete(doc);
}
