// Reading-progress accounting: each book's last report is its baseline, and
// what a report gains over the same UTC date's baseline is added to that
// date's ledger entry. Both keys are held from the first read until the save.

import { openStore } from '../host/store';
import { storeFileName } from '../state/appStore';
import { runExclusive } from '../state/keyQueue';
import { asMap, entryOf, fitFinite, fitPageCount, fitPercentage, isRecord } from '../state/storedValues';

/** Gains of one UTC date; also the shape of a period total. */
export interface DailyStatsEntry {
  percentagePoints: number;
  pages: number;
}

/** The book's last progress report, the baseline for later reports of the same UTC date. */
interface ReadingState {
  pct: number;
  /** UTC date, e.g. "2025-03-10". */
  date: string;
  page?: number;
}

export type StatsPeriod = 'today' | 'week' | 'month' | 'year';

const dailyStatsKey = 'dailyStats';
const readingStateKey = 'lastReadingState';

/** The UTC date of an instant: ten characters, e.g. "2025-03-10". */
function utcDate(instant: Date): string {
  return instant.toISOString().slice(0, 10);
}

// A day's gain as read: a whole page count, and percentage points from 0 to a bound that
// keeps a year's total finite; anything else counts as no gain.
const fitPoints = (value: unknown): number => {
  const points = fitFinite(value);
  return points !== undefined && points >= 0 && points <= Number.MAX_SAFE_INTEGER ? points : 0;
};

function fitEntry(value: unknown): DailyStatsEntry | undefined {
  if (!isRecord(value)) return undefined;
  return { percentagePoints: fitPoints(value.percentagePoints), pages: fitPageCount(value.pages) ?? 0 };
}

function fitState(value: unknown): ReadingState | undefined {
  if (!isRecord(value) || typeof value.date !== 'string') return undefined;
  const pct = fitPercentage(value.pct);
  if (pct === undefined) return undefined;
  const state: ReadingState = { pct, date: value.date };
  const page = fitPageCount(value.page);
  if (page !== undefined) state.page = page;
  return state;
}

export function recordReadingProgress(path: string, percentage: number, page?: number): Promise<void> {
  if (!Number.isFinite(percentage)) {
    return Promise.reject(new TypeError(`percentage must be a finite number, got ${String(percentage)}`));
  }
  const newPage = page ?? undefined;
  if (newPage !== undefined && !Number.isFinite(newPage)) {
    return Promise.reject(new TypeError(`page must be a finite number, got ${String(page)}`));
  }
  return runExclusive([readingStateKey, dailyStatsKey], async () => {
    const store = await openStore(storeFileName);
    const today = utcDate(new Date());
    const last = fitState(await store.getMember(readingStateKey, path));

    const sameDay = last !== undefined && last.date === today;
    const pctGain = sameDay && percentage > last.pct ? Math.min(percentage - last.pct, 100 - last.pct) : 0;
    const pageGain =
      sameDay && newPage !== undefined && last.page !== undefined && newPage > last.page ? newPage - last.page : 0;

    if (pctGain > 0 || pageGain > 0) {
      const entry = fitEntry(await store.getMember(dailyStatsKey, today)) ?? { percentagePoints: 0, pages: 0 };
      if (pctGain > 0) entry.percentagePoints += pctGain;
      if (pageGain > 0) entry.pages += pageGain;
      await store.setMember(dailyStatsKey, today, entry);
    }
    const state: ReadingState = { pct: percentage, date: today };
    if (newPage !== undefined) state.page = newPage;
    await store.setMember(readingStateKey, path, state);
    await store.save();
  });
}

/** The ledger "dailyStats" by UTC date; entries that are not records are left out. */
export async function getDailyStats(): Promise<Record<string, DailyStatsEntry>> {
  const store = await openStore(storeFileName);
  const ledger: Record<string, DailyStatsEntry> = {};
  for (const [date, value] of Object.entries(asMap(await store.get(dailyStatsKey)))) {
    const entry = fitEntry(value);
    if (entry) ledger[date] = entry;
  }
  return ledger;
}

// The period's first instant: now moved back in the local calendar, keeping
// the local time of day; a day the earlier month lacks runs on into the next.
function periodStart(now: Date, period: StatsPeriod): Date | undefined {
  const start = new Date(now.getTime());
  switch (period) {
    case 'week':
      start.setDate(start.getDate() - 7);
      return start;
    case 'month':
      start.setMonth(start.getMonth() - 1);
      return start;
    case 'year':
      start.setFullYear(start.getFullYear() - 1);
      return start;
    default:
      return undefined;
  }
}

/** Totals of the entries dated from the period's start date to today (UTC dates, both included). */
export function sumStatsForPeriod(stats: Record<string, DailyStatsEntry>, period: StatsPeriod): DailyStatsEntry {
  const now = new Date();
  const today = utcDate(now);
  if (period === 'today') {
    const entry = entryOf(stats, today) as DailyStatsEntry | undefined;
    return { percentagePoints: entry?.percentagePoints ?? 0, pages: entry?.pages ?? 0 };
  }
  const start = periodStart(now, period);
  const total: DailyStatsEntry = { percentagePoints: 0, pages: 0 };
  if (!start) return total;
  const startDate = utcDate(start);
  for (const [date, entry] of Object.entries(stats)) {
    if (date < startDate || date > today) continue;
    total.percentagePoints += entry.percentagePoints;
    total.pages += entry.pages;
  }
  return total;
}
