import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { sumStatsForPeriod, type DailyStatsEntry, type StatsPeriod } from './progress';

// Each zone block switches the process's time zone (Node applies TZ changes at
// once) and first checks that the switch took effect.
const zones = [
  { zone: 'UTC', januaryOffset: 0 },
  { zone: 'America/New_York', januaryOffset: 300 },
  { zone: 'Europe/Berlin', januaryOffset: -60 },
  { zone: 'Australia/Brisbane', januaryOffset: -600 },
  { zone: 'Asia/Kolkata', januaryOffset: -330 },
];

const dayMs = 86_400_000;
const dateAt = (ms: number) => new Date(ms).toISOString().slice(0, 10);
const dayOf = (date: string) => Date.parse(`${date}T00:00:00Z`);

function datesBetween(first: string, last: string): string[] {
  const dates: string[] = [];
  for (let ms = dayOf(first); ms <= dayOf(last); ms += dayMs) dates.push(dateAt(ms));
  return dates;
}

// One entry for every date from December 2022 to January 2026, each with its
// own percentage so that a total tells which dates it summed.
const ledger: Record<string, DailyStatsEntry> = {};
datesBetween('2022-12-01', '2026-01-31').forEach((date, i) => (ledger[date] = { percentagePoints: i + 1, pages: 1 }));

function expectCovers(localNow: string, period: StatsPeriod, first: string, last: string, dateCount: number) {
  vi.setSystemTime(new Date(localNow)); // no offset: local time of the current zone
  const dates = datesBetween(first, last);
  expect(dates).toHaveLength(dateCount);
  const percentagePoints = dates.reduce((sum, date) => sum + ledger[date].percentagePoints, 0);
  expect(sumStatsForPeriod(ledger, period)).toEqual({ percentagePoints, pages: dateCount });
}

// At local noon the UTC date equals the local date in every zone above.
const noonCases: [string, StatsPeriod, string, string, number][] = [
  ['2025-03-10T12:00', 'today', '2025-03-10', '2025-03-10', 1],
  ['2025-03-10T12:00', 'week', '2025-03-03', '2025-03-10', 8],
  ['2025-03-03T12:00', 'week', '2025-02-24', '2025-03-03', 8],
  ['2025-01-03T12:00', 'week', '2024-12-27', '2025-01-03', 8],
  ['2025-03-31T12:00', 'month', '2025-03-03', '2025-03-31', 29],
  ['2024-03-31T12:00', 'month', '2024-03-02', '2024-03-31', 30],
  ['2025-05-31T12:00', 'month', '2025-05-01', '2025-05-31', 31],
  ['2025-01-31T12:00', 'month', '2024-12-31', '2025-01-31', 32],
  ['2025-03-15T12:00', 'month', '2025-02-15', '2025-03-15', 29],
  ['2024-02-29T12:00', 'year', '2023-03-01', '2024-02-29', 366],
  ['2025-06-30T12:00', 'year', '2024-06-30', '2025-06-30', 366],
];

// Where the local date and the UTC date differ, or daylight-saving time
// changed within the period.
const zoneCases: Record<string, [string, StatsPeriod, string, string, number][]> = {
  'Australia/Brisbane': [
    ['2025-03-01T08:00', 'month', '2025-01-31', '2025-02-28', 29],
    ['2025-03-01T08:00', 'today', '2025-02-28', '2025-02-28', 1],
  ],
  'America/New_York': [
    ['2025-03-12T19:30', 'week', '2025-03-06', '2025-03-12', 7],
    ['2025-11-05T19:30', 'week', '2025-10-29', '2025-11-06', 9],
    ['2025-01-10T19:30', 'today', '2025-01-11', '2025-01-11', 1],
  ],
  'Europe/Berlin': [
    ['2025-04-01T01:30', 'week', '2025-03-25', '2025-03-31', 7],
    ['2025-04-02T00:30', 'week', '2025-03-25', '2025-04-01', 8],
  ],
};

const originalZone = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalZone;
});
afterEach(() => {
  vi.useRealTimers();
});

describe.each(zones)('periods in $zone', ({ zone, januaryOffset }) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });

  it('runs in that zone', () => {
    expect(new Date('2025-01-15T12:00:00Z').getTimezoneOffset()).toBe(januaryOffset);
  });

  it.each([...noonCases, ...(zoneCases[zone] ?? [])])('at %s "%s" covers %s to %s', (now, period, first, last, n) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    expectCovers(now, period, first, last, n);
  });
});

describe('totals outside the periods', () => {
  beforeAll(() => {
    process.env.TZ = 'UTC';
  });

  it('gives 0 and 0 for "today" without an entry, a later date only, and an unknown period', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-10T12:00:00Z'));
    const stats = { '2025-03-11': { percentagePoints: 5, pages: 2 }, '2026-01-01': { percentagePoints: 1, pages: 1 } };
    for (const period of ['today', 'week', 'month', 'year', 'decade'] as StatsPeriod[]) {
      expect(sumStatsForPeriod(stats, period), period).toEqual({ percentagePoints: 0, pages: 0 });
    }
    expect(sumStatsForPeriod(ledger, 'decade' as StatsPeriod)).toEqual({ percentagePoints: 0, pages: 0 });
  });
});
