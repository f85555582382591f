import { useEffect, useState } from 'react';
import { fileNameFromPath } from '../common/fileNameFromPath';
import { AppStore } from '../state/appStore';
import type { BookMeta } from '../state/types';
import { getDailyStats, sumStatsForPeriod, type DailyStatsEntry, type StatsPeriod } from './progress';
import { bookSizes, finishedCount, type SizedBook } from './bookFigures';
import { DialogFrame } from '../common/DialogFrame';

interface StatCardProps {
  label: string;
  value: string | number;
  sub?: string;
}

export function StatCard({ label, value, sub }: StatCardProps) {
  return (
    <div className="stat-card">
      <div className="stat-label">{label}</div>
      <div className="stat-value">{value}</div>
      {sub ? <div className="stat-sub">{sub}</div> : null}
    </div>
  );
}

const periodCards: readonly { period: StatsPeriod; label: string }[] = [
  { period: 'today', label: 'Today' },
  { period: 'week', label: 'This week' },
  { period: 'month', label: 'This month' },
  { period: 'year', label: 'This year' },
];

interface StatisticsDialogProps {
  isOpen: boolean;
  onClose: () => void;
}

function BookSizeRow({ label, book }: { label: string; book: SizedBook }) {
  return (
    <div className="stats-row">
      <span className="stats-row-label">{label}</span>
      <span className="stats-row-value" title={book.path}>
        {book.meta.title ?? fileNameFromPath(book.path)}
      </span>
      <span className="stats-row-meta">{`${book.meta.totalPages} pages`}</span>
    </div>
  );
}

/** Reading statistics; reads the store on each opening and changes nothing. */
export function StatisticsDialog({ isOpen, onClose }: StatisticsDialogProps) {
  const [dailyStats, setDailyStats] = useState<Record<string, DailyStatsEntry>>({});
  const [recentFiles, setRecentFiles] = useState<string[]>([]);
  const [allBookMeta, setAllBookMeta] = useState<Record<string, BookMeta>>({});

  // Three independent reads; a failed one leaves its part as it was.
  useEffect(() => {
    if (!isOpen) return;
    let ignore = false;
    const keep = () => undefined;
    getDailyStats().then((stats) => !ignore && setDailyStats(stats), keep);
    AppStore.getRecentFiles().then((paths) => !ignore && setRecentFiles(paths), keep);
    AppStore.getAllBookMeta().then((records) => !ignore && setAllBookMeta(records), keep);
    return () => {
      ignore = true;
    };
  }, [isOpen]);

  if (!isOpen) return null;

  const { largest, smallest } = bookSizes(recentFiles, allBookMeta);

  return (
    <DialogFrame
      titleId="stats-title"
      title="Statistics"
      panelClassName="stats-panel"
      closeLabel="Close statistics"
      onClose={onClose}
    >
      <div className="settings-body stats-body">
        <section className="stats-section">
          <h3>Reading progress</h3>
          <div className="stats-grid">
            {periodCards.map(({ period, label }) => {
              const total = sumStatsForPeriod(dailyStats, period);
              return (
                <StatCard
                  key={period}
                  label={label}
                  value={total.pages}
                  sub={`${Math.round(total.percentagePoints)}% progress`}
                />
              );
            })}
          </div>
        </section>
        <section className="stats-section">
          <h3>Books</h3>
          <div className="stats-grid">
            <StatCard label="In library" value={recentFiles.length} />
            <StatCard label="Finished" value={finishedCount(recentFiles, allBookMeta)} />
          </div>
        </section>
        <section className="stats-section">
          <h3>Book sizes</h3>
          <div className="stats-list">
            {largest && <BookSizeRow label="Largest" book={largest} />}
            {smallest && smallest.path !== largest?.path && <BookSizeRow label="Smallest" book={smallest} />}
            {!largest && !smallest && <p className="stats-empty">Page counts will appear as you read PDFs.</p>}
          </div>
        </section>
      </div>
    </DialogFrame>
  );
}
