import type { PDFPageProxy, RenderTask } from 'pdfjs-dist';
import { afterNextFrame } from '../afterNextFrame';
import { pageContext } from './pageCanvas';
import { fitScale, type Size } from './pageFit';
import type { PdfDocument } from './pdfjs';

interface Prepared {
  doc: PdfDocument;
  /** The page area's size the page was fitted into. */
  key: string;
  /** The drawn page, once its drawing has completed. */
  canvas: HTMLCanvasElement | null;
  task: RenderTask | null;
  pdfPage: PDFPageProxy | null;
}

const sizeKey = (area: Size) => `${area.width}x${area.height}`;

// A canvas's pixels stay allocated until its size is set to nothing.
function releaseCanvas(canvas: HTMLCanvasElement | null): void {
  if (!canvas) return;
  canvas.width = 0;
  canvas.height = 0;
}

/**
 * Pages drawn off screen at the scale that their turn will need, so that a turn to a
 * neighbouring page shows a drawn page at once. Holds at most the page shown and its two
 * neighbours, of one document and one page-area size. Neighbours are drawn only once the
 * frame showing the turned page has been painted: PDF.js draws on this thread, in slices
 * run at the start of frames, and a slice in the turn's frame would hold the turn back.
 */
export class PreparedPages {
  private pages = new Map<number, Prepared>();
  private cancelPending: (() => void) | null = null;

  /** The drawn copy of `page` fitted into `area`, or null. */
  take(doc: PdfDocument, page: number, area: Size): HTMLCanvasElement | null {
    const entry = this.pages.get(page);
    return entry && entry.doc === doc && entry.key === sizeKey(area) ? entry.canvas : null;
  }

  /** Keeps a copy of the page that `shown` has just been drawn with; returns the copy. */
  keep(doc: PdfDocument, page: number, area: Size, shown: HTMLCanvasElement, pdfPage: PDFPageProxy) {
    const copy = document.createElement('canvas');
    copy.width = shown.width;
    copy.height = shown.height;
    const context = pageContext(copy);
    if (!context) return null;
    context.drawImage(shown, 0, 0);
    this.drop(page);
    this.pages.set(page, { doc, key: sizeKey(area), canvas: copy, task: null, pdfPage });
    return copy;
  }

  /**
   * Keeps `page` and its neighbours, forgets every other page, and draws missing neighbours
   * after the next frame.
   */
  around(doc: PdfDocument, page: number, count: number, area: Size): void {
    const key = sizeKey(area);
    for (const [number, entry] of this.pages) {
      if (Math.abs(number - page) > 1 || entry.doc !== doc || entry.key !== key) this.drop(number);
    }
    this.cancelPending?.();
    this.cancelPending = afterNextFrame(() => {
      this.cancelPending = null;
      for (const next of [page + 1, page - 1]) {
        if (next >= 1 && next <= count && !this.pages.has(next)) void this.draw(doc, next, area);
      }
    });
  }

  /** Stops the drawings under way and planned, so a page asked for now gets the worker to itself. */
  stopDrawing(): void {
    this.cancelPending?.();
    this.cancelPending = null;
    for (const [number, entry] of this.pages) if (!entry.canvas) this.drop(number);
  }

  clear(): void {
    this.stopDrawing();
    for (const number of [...this.pages.keys()]) this.drop(number);
  }

  private drop(page: number): void {
    const entry = this.pages.get(page);
    if (!entry) return;
    this.pages.delete(page);
    entry.task?.cancel();
    releaseCanvas(entry.canvas);
    entry.pdfPage?.cleanup(); // PDF.js's operator list and objects of the page
  }

  private async draw(doc: PdfDocument, page: number, area: Size): Promise<void> {
    const entry: Prepared = { doc, key: sizeKey(area), canvas: null, task: null, pdfPage: null };
    this.pages.set(page, entry);
    const current = () => this.pages.get(page) === entry;
    const canvas = document.createElement('canvas');
    try {
      const pdfPage = await doc.getPage(page);
      if (!current()) return;
      entry.pdfPage = pdfPage;
      const viewport = pdfPage.getViewport({ scale: fitScale(area, pdfPage.getViewport({ scale: 1 })) });
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      const canvasContext = pageContext(canvas);
      if (!canvasContext) throw new Error('no 2D context');
      entry.task = pdfPage.render({ canvasContext, viewport });
      await entry.task.promise;
      entry.task = null;
      if (current()) entry.canvas = canvas;
      else releaseCanvas(canvas);
    } catch {
      releaseCanvas(canvas);
      if (current()) this.pages.delete(page); // cancelled, or the document went away
    }
  }
}
