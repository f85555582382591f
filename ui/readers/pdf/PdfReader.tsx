import { useEffect, useRef, useState } from 'react';
import type { ReaderViewProps } from '../contract';
import { currentChapterId } from './currentChapter';
import type { OutlinePage } from './outline';
import { clampPage } from './pages';
import { createPositionSaver } from '../positionSaver';
import { useLatest } from '../useLatest';
import { pageInfoText } from './progressText';
import { usePageRenderer } from './usePageRenderer';
import { usePdfDocument } from './usePdfDocument';
import { usePageTurnInput } from './usePageTurnInput';

type PdfReaderProps = Omit<ReaderViewProps, 'theme'>;

/** One page of a PDF at a time, fitted into the reader area, with a navigation bar. */
export function PdfReader(props: PdfReaderProps) {
  const { filePath, progress, readerSettings } = props;
  const [pageNumber, setPageNumber] = useState(1);
  const [pageCount, setPageCount] = useState(0);

  const pageAreaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const byPage = useRef<OutlinePage[]>([]);
  const [positionSaver] = useState(createPositionSaver);
  const reports = useLatest(props);

  const { loadRef, openings, cleared } = usePdfDocument(filePath, reports, {
    setPageCount,
    setPageNumber,
    byPage,
  });
  const renderPage = usePageRenderer({ loadRef, pageAreaRef, canvasRef, positionSaver, reports });

  // Nothing of the book shown before stays: no page, no page count, no page number to carry on.
  const shownCount = cleared ? 0 : pageCount;
  if (cleared && pageNumber !== 1) setPageNumber(1);

  const goToPage = (page: number) => setPageNumber(clampPage(page, shownCount));
  usePageTurnInput(pageAreaRef, shownCount, setPageNumber);

  useEffect(() => {
    if (shownCount > 0) void renderPage(pageNumber, shownCount);
  }, [pageNumber, shownCount, openings, renderPage]);

  // Observing reports the current size once, which draws the same page once more.
  useEffect(() => {
    const area = pageAreaRef.current;
    if (!area) return;
    const observer = new ResizeObserver(() => {
      if (shownCount > 0) void renderPage(pageNumber, shownCount);
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, [pageNumber, shownCount, renderPage]);

  useEffect(() => {
    if (byPage.current.length === 0) return;
    reports.current.onCurrentChapterChange(currentChapterId(byPage.current, pageNumber));
  }, [pageNumber, reports]);

  return (
    <div style={{ flex: 1, display: 'flex', flexDirection: 'column', overflow: 'hidden' }}>
      <div
        ref={pageAreaRef}
        style={{
          flex: 1,
          overflow: 'hidden',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          padding: '1.5rem',
          background: readerSettings.backgroundColor ?? 'var(--bg)',
        }}
      >
        {!cleared && (
          <canvas
            ref={canvasRef}
            style={{ boxShadow: '0 2px 16px rgba(0,0,0,0.25)', maxWidth: '100%', maxHeight: '100%' }}
          />
        )}
      </div>
      {shownCount > 0 && (
        <div className="reader-nav-bar">
          <button className="nav-btn" disabled={pageNumber <= 1} onClick={() => goToPage(pageNumber - 1)}>
            {'\u25c0 Prev'}
          </button>
          <span className="nav-page-info">{progress ?? pageInfoText(pageNumber, shownCount)}</span>
          <button className="nav-btn" disabled={pageNumber >= shownCount} onClick={() => goToPage(pageNumber + 1)}>
            {'Next \u25b6'}
          </button>
        </div>
      )}
    </div>
  );
}
