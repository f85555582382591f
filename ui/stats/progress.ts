// Reading-progress accounting: per-book baselines and the per-day ledger.

/** Gains of one UTC date; also the shape of a period total. */
export interface DailyStatsEntry {
  percentagePoints: number;
  pages: number;
}

/** The book's last progress report, the baseline for later reports of the same UTC date. */
export interface ReadingState {
  pct: number;
  /** UTC date, e.g. "2025-03-10". */
  date: string;
  page?: number;
}

export type StatsPeriod = 'today' | 'week' | 'month' | 'year';

export async function recordReadingProgress(
  _path: string,
  _percentage: number,
  _page?: number,
): Promise<void> {
  throw new Error('not implemented');
}

export async function getDailyStats(): Promise<Record<string, DailyStatsEntry>> {
  throw new Error('not implemented');
}

export function sumStatsForPeriod(
  _stats: Record<string, DailyStatsEntry>,
  _period: StatsPeriod,
): DailyStatsEntry {
  throw new Error('not implemented');
}
