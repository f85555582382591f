import type { RenderTask } from 'pdfjs-dist';
import { fitScale, type Size } from './pageFit';
import type { PdfDocument } from './pdfjs';

interface Prepared {
  doc: PdfDocument;
  /** The page area's size the page was fitted into. */
  key: string;
  /** The drawn page, once its drawing has completed. */
  canvas: HTMLCanvasElement | null;
  task: RenderTask | null;
}

const sizeKey = (area: Size) => `${area.width}x${area.height}`;

/**
 * Pages drawn off screen at the scale that their turn will need, so that a turn to a
 * neighbouring page shows a drawn page at once. Holds at most the page shown and its two
 * neighbours, of one document and one page-area size.
 */
export class PreparedPages {
  private pages = new Map<number, Prepared>();

  /** The drawn copy of `page` fitted into `area`, or null. */
  take(doc: PdfDocument, page: number, area: Size): HTMLCanvasElement | null {
    const entry = this.pages.get(page);
    return entry && entry.doc === doc && entry.key === sizeKey(area) ? entry.canvas : null;
  }

  /** Keeps a copy of the page that `shown` has just been drawn with. */
  keep(doc: PdfDocument, page: number, area: Size, shown: HTMLCanvasElement): void {
    const copy = document.createElement('canvas');
    copy.width = shown.width;
    copy.height = shown.height;
    const context = copy.getContext('2d');
    if (!context) return;
    context.drawImage(shown, 0, 0);
    this.drop(page);
    this.pages.set(page, { doc, key: sizeKey(area), canvas: copy, task: null });
  }

  /** Keeps `page` and its neighbours, forgets every other page, and draws missing neighbours. */
  around(doc: PdfDocument, page: number, count: number, area: Size): void {
    const key = sizeKey(area);
    for (const [number, entry] of this.pages) {
      if (Math.abs(number - page) > 1 || entry.doc !== doc || entry.key !== key) this.drop(number);
    }
    for (const next of [page + 1, page - 1]) {
      if (next >= 1 && next <= count && !this.pages.has(next)) void this.draw(doc, next, area);
    }
  }

  /** Stops the drawings under way, so a page asked for now gets the worker to itself. */
  stopDrawing(): void {
    for (const [number, entry] of this.pages) if (!entry.canvas) this.drop(number);
  }

  clear(): void {
    for (const number of [...this.pages.keys()]) this.drop(number);
  }

  private drop(page: number): void {
    this.pages.get(page)?.task?.cancel();
    this.pages.delete(page);
  }

  private async draw(doc: PdfDocument, page: number, area: Size): Promise<void> {
    const entry: Prepared = { doc, key: sizeKey(area), canvas: null, task: null };
    this.pages.set(page, entry);
    const current = () => this.pages.get(page) === entry;
    try {
      const pdfPage = await doc.getPage(page);
      if (!current()) return;
      const viewport = pdfPage.getViewport({ scale: fitScale(area, pdfPage.getViewport({ scale: 1 })) });
      const canvas = document.createElement('canvas');
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      const canvasContext = canvas.getContext('2d');
      if (!canvasContext) throw new Error('no 2D context');
      entry.task = pdfPage.render({ canvasContext, viewport });
      await entry.task.promise;
      entry.task = null;
      if (current()) entry.canvas = canvas;
    } catch {
      if (current()) this.pages.delete(page); // cancelled, or the document went away
    }
  }
}
