import { useEffect, useRef, useState, type MutableRefObject, type RefObject } from 'react';
import type { RenderTask } from 'pdfjs-dist';
import type { ReaderReports } from '../contract';
import { afterNextFrame } from '../afterNextFrame';
import { pageContext } from './pageCanvas';
import { fitScale } from './pageFit';
import type { PositionSaver } from '../positionSaver';
import type { Latest } from '../useLatest';
import { pageProgress } from './progressText';
import { PreparedPages } from './preparedPages';
import type { PdfLoad } from './usePdfDocument';

interface PageRendererParts {
  loadRef: MutableRefObject<PdfLoad | null>;
  pageAreaRef: RefObject<HTMLDivElement>;
  canvasRef: RefObject<HTMLCanvasElement>;
  positionSaver: PositionSaver;
  reports: Latest<ReaderReports>;
}

/**
 * `renderPage` (page, count) draws one page of the open document onto the canvas, fitted into
 * the page area. Only the newest drawing may finish: starting one cancels an older one that is
 * rendering, and an older one still fetching its page stops before it renders.
 * The progress of a completed drawing is reported after the next frame.
 * A neighbouring page is drawn ahead off screen after every drawing, so a turn to it copies
 * a drawn page instead of drawing from scratch; a drawing of the page that the canvas already
 * shows copies nothing. Every part is kept for the life of the view; the drawn pages, the
 * canvas's pixels among them, are given back when it unmounts.
 */
export function usePageRenderer(parts: PageRendererParts): (page: number, count: number) => Promise<void> {
  const newest = useRef<object | null>(null);
  const underWay = useRef<RenderTask | null>(null);
  const partsRef = useRef(parts); // refs and a saver that live as long as the view
  const [prepared] = useState(() => new PreparedPages());
  // The prepared copy whose pixels the canvas shows, until the canvas is drawn on again.
  const onCanvas = useRef<HTMLCanvasElement | null>(null);

  // eslint-disable-next-line react-hooks/refs -- the function reads the refs when it runs, never while rendering
  const renderPage = useRef(async (page: number, count: number): Promise<void> => {
    const { loadRef, pageAreaRef, canvasRef, positionSaver, reports } = partsRef.current;
    const load = loadRef.current;
    const doc = load?.doc;
    const area = pageAreaRef.current;
    const canvas = canvasRef.current;
    if (!load || !doc || !area || !canvas) return;

    const drawing = {};
    newest.current = drawing;
    underWay.current?.cancel();
    underWay.current = null;

    const areaSize = { width: area.clientWidth, height: area.clientHeight };
    const ready = prepared.take(doc, page, areaSize);
    if (ready && ready !== onCanvas.current) {
      canvas.width = ready.width;
      canvas.height = ready.height;
      const canvasContext = pageContext(canvas);
      if (!canvasContext) return;
      canvasContext.drawImage(ready, 0, 0);
      onCanvas.current = ready;
    } else if (!ready) {
      prepared.stopDrawing();
      let pdfPage;
      try {
        pdfPage = await doc.getPage(page);
      } catch {
        return; // a page the document does not have
      }
      if (newest.current !== drawing) return;

      const natural = pdfPage.getViewport({ scale: 1 });
      const scale = fitScale(areaSize, natural);
      const viewport = pdfPage.getViewport({ scale });
      onCanvas.current = null;
      canvas.width = Math.floor(viewport.width);
      canvas.height = Math.floor(viewport.height);
      const canvasContext = pageContext(canvas);
      if (!canvasContext) return;

      const task = pdfPage.render({ canvasContext, viewport });
      underWay.current = task;
      load.rendering = task.promise;
      try {
        await task.promise;
      } catch {
        return; // failed, or cancelled by a newer drawing
      }
      if (underWay.current === task) underWay.current = null;
      onCanvas.current = prepared.keep(doc, page, areaSize, canvas, pdfPage);
    }
    positionSaver(load.path, page);
    if (!load.token.current) {
      prepared.clear();
      return;
    }
    prepared.around(doc, page, count, areaSize);

    // Reported once the page has been painted: the main view's work on a report (its render,
    // the statistics' store requests) would otherwise hold the turn's frame back.
    const progress = pageProgress(page, count);
    afterNextFrame(() => {
      if (load.token.current) reports.current.onProgressChange(progress.text, progress.percentage, progress.detail);
    });
  }).current;

  useEffect(() => {
    const { canvasRef } = partsRef.current;
    return () => {
      prepared.clear();
      const canvas = canvasRef.current;
      if (canvas) {
        canvas.width = 0;
        canvas.height = 0;
      }
    };
  }, [prepared]);

  return renderPage;
}
