import type { ReaderViewProps } from '../../contract';
import { useLatest } from '../../useLatest';
import { useContentReports } from './useContentReports';
import { usePageTurnInput } from './usePageTurnInput';
import { useEpubRendition } from './useEpubRendition';

/** The EPUB reader view: one page at a time, with a navigation bar below. */
export function EpubReader(props: ReaderViewProps) {
  const { bookAreaRef, turnNext, turnPrev, rightToLeft } = useEpubRendition(props);
  usePageTurnInput({ turnNext, turnPrev, rightToLeft });
  const reports = useLatest(props);
  useContentReports(reports);
  const background = props.readerSettings.backgroundColor ?? 'var(--bg)';

  return (
    <div style={{ flex: 1, display: 'flex', flexDirection: 'column', overflow: 'hidden' }}>
      <div ref={bookAreaRef} style={{ flex: 1, overflow: 'hidden', background }} />
      <div className="reader-nav-bar">
        <button type="button" className="nav-btn" onClick={turnPrev}>
          ◀ Prev
        </button>
        <span className="nav-page-info">{props.progress ?? ''}</span>
        <button type="button" className="nav-btn" onClick={turnNext}>
          Next ▶
        </button>
      </div>
    </div>
  );
}
