import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../testing/memoryHost';
import { getDailyStats, recordReadingProgress } from './progress';

const file = 'app-store.json';
let host: MemoryHost;

type Report = [instant: string, path: string, percentage: number, page?: number];

async function report(...reports: Report[]) {
  for (const [instant, path, percentage, page] of reports) {
    vi.setSystemTime(new Date(instant));
    await recordReadingProgress(path, percentage, page);
  }
}
const stored = () => host.storeData(file) ?? {};

const originalZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'America/New_York'; // dates must follow UTC, not this zone
});
afterAll(() => {
  process.env.TZ = originalZone;
});
beforeEach(() => {
  host = installMemoryHost();
  vi.useFakeTimers({ toFake: ['Date'] });
});
afterEach(() => {
  vi.useRealTimers();
  uninstallMemoryHost();
});

describe('recordReadingProgress', () => {
  const a = '/books/a.pdf';
  const b = '/books/b.epub';
  const day = '2025-03-10';
  const next = '2025-03-11';

  it.each<[string, Report[], Record<string, unknown>, Record<string, unknown>]>([
    ['the first report only sets the baseline', [[`${day}T10:00Z`, a, 30]], {}, { pct: 30, date: day }],
    [
      'a gain on the same day is credited',
      [
        [`${day}T10:00Z`, a, 30],
        [`${day}T10:05Z`, a, 42.5],
      ],
      { [day]: { percentagePoints: 12.5, pages: 0 } },
      { pct: 42.5, date: day },
    ],
    [
      'the first report of a UTC day only sets the baseline',
      [
        [`${day}T23:59Z`, a, 30],
        [`${next}T00:01Z`, a, 50],
        [`${next}T00:02Z`, a, 55],
      ],
      { [next]: { percentagePoints: 5, pages: 0 } },
      { pct: 55, date: next },
    ],
    [
      'going back ten and forward again credits the ten again',
      [
        [`${day}T10:00Z`, a, 30],
        [`${day}T10:01Z`, a, 50],
        [`${day}T10:02Z`, a, 40],
        [`${day}T10:03Z`, a, 50],
      ],
      { [day]: { percentagePoints: 30, pages: 0 } },
      { pct: 50, date: day },
    ],
    [
      'a report equal to the baseline credits nothing',
      [
        [`${day}T10:00Z`, a, 30],
        [`${day}T11:00Z`, a, 30],
      ],
      {},
      { pct: 30, date: day },
    ],
    [
      'a percentage above 100 gains at most 100 minus the baseline',
      [
        [`${day}T10:00Z`, a, 90],
        [`${day}T10:01Z`, a, 120],
      ],
      { [day]: { percentagePoints: 10, pages: 0 } },
      { pct: 120, date: day },
    ],
    [
      'pages are credited without a cap',
      [
        [`${day}T10:00Z`, a, 4, 10],
        [`${day}T10:01Z`, a, 96, 250],
      ],
      { [day]: { percentagePoints: 92, pages: 240 } },
      { pct: 96, date: day, page: 250 },
    ],
    [
      'pages going back and forward',
      [
        [`${day}T10:00Z`, a, 50, 10],
        [`${day}T10:01Z`, a, 50, 20],
        [`${day}T10:02Z`, a, 50, 15],
        [`${day}T10:03Z`, a, 50, 20],
      ],
      { [day]: { percentagePoints: 0, pages: 15 } },
      { pct: 50, date: day, page: 20 },
    ],
    [
      'a page after a baseline without one credits no pages',
      [
        [`${day}T10:00Z`, a, 10],
        [`${day}T10:01Z`, a, 20, 5],
      ],
      { [day]: { percentagePoints: 10, pages: 0 } },
      { pct: 20, date: day, page: 5 },
    ],
    [
      'reading after 19:00 in New York counts for the next UTC date',
      [
        ['2025-01-10T19:30', a, 10],
        ['2025-01-10T19:45', a, 15],
      ],
      { '2025-01-11': { percentagePoints: 5, pages: 0 } },
      { pct: 15, date: '2025-01-11' },
    ],
  ])('%s', async (_name, reports, dailyStats, baseline) => {
    await report(...reports);
    expect(stored().dailyStats ?? {}).toEqual(dailyStats);
    expect((stored().lastReadingState as Record<string, unknown>)[a]).toEqual(baseline);
  });

  it('sums the books of one day and keeps each baseline; a book without pages stores none', async () => {
    await report(
      [`${day}T08:00Z`, a, 10, 3],
      [`${day}T08:01Z`, b, 50],
      [`${day}T08:02Z`, a, 20, 9],
      [`${day}T08:03Z`, b, 55],
    );
    expect(await getDailyStats()).toEqual({ [day]: { percentagePoints: 15, pages: 6 } });
    expect(stored().lastReadingState).toEqual({ [a]: { pct: 20, date: day, page: 9 }, [b]: { pct: 55, date: day } });
  });

  it('writes "dailyStats" only with a gain, and saves once per report', async () => {
    await report([`${day}T10:00Z`, a, 30]);
    host.calls.length = 0;
    await report([`${day}T10:01Z`, a, 30]);
    expect(host.calls.filter((c) => c.cmd === 'store.set').map((c) => c.args.key)).toEqual(['lastReadingState']);
    host.calls.length = 0;
    await report([`${day}T10:02Z`, a, 31]);
    const cmds = host.calls.map((c) => (c.cmd === 'store.set' ? `set ${String(c.args.key)}` : c.cmd));
    expect(cmds.filter((c) => c !== 'store.load')).toEqual([
      'store.get',
      'store.get',
      'set dailyStats',
      'set lastReadingState',
      'store.save',
    ]);
  });

  it('applies reports in flight together one at a time, in call order', async () => {
    await report([`${day}T10:00Z`, a, 30, 1]);
    let pending = 0;
    host.hook = async (cmd) => {
      if (cmd === 'store.get') await new Promise((resolve) => setTimeout(resolve, Math.max(20 - 4 * pending++, 0)));
    };
    vi.setSystemTime(new Date(`${day}T10:05Z`));
    await Promise.all([
      recordReadingProgress(a, 40, 2),
      recordReadingProgress(b, 5),
      recordReadingProgress(a, 50, 3),
      recordReadingProgress(b, 8),
      recordReadingProgress(a, 60, 4),
    ]);
    expect(stored().dailyStats).toEqual({ [day]: { percentagePoints: 33, pages: 3 } });
    expect((stored().lastReadingState as Record<string, unknown>)[a]).toEqual({ pct: 60, date: day, page: 4 });
  });

  it('treats stored values of the wrong kind as missing', async () => {
    host.setStoreFile(file, {
      lastReadingState: { [a]: { pct: '30', date: day }, [b]: { pct: 50, date: day, page: 'x' } },
      dailyStats: { [day]: { percentagePoints: '5', pages: null }, '2025-03-09': 'odd' },
    });
    await report([`${day}T10:00Z`, a, 40], [`${day}T10:01Z`, b, 52, 7], [`${day}T10:02Z`, b, 53, 9]);
    expect(await getDailyStats()).toEqual({ [day]: { percentagePoints: 3, pages: 2 } });
    host.setStoreFile(file, { lastReadingState: [1], dailyStats: 'odd' });
    host.restart();
    await report([`${day}T11:00Z`, a, 40], [`${day}T11:01Z`, a, 45]);
    expect(stored().dailyStats).toEqual({ [day]: { percentagePoints: 5, pages: 0 } });
  });

  it.each<[string, Record<string, unknown>, number, number]>([
    ['a gain of 1e308 points', { percentagePoints: 1e308, pages: 2 }, 0, 2],
    ['negative points', { percentagePoints: -5, pages: 2 }, 0, 2],
    ['a page count of 1e308', { percentagePoints: 5, pages: 1e308 }, 5, 0],
    ['pages that are not whole', { percentagePoints: 5, pages: 2.5 }, 5, 0],
  ])('reads a ledger entry with %s as no gain there', async (_name, entry, points, pages) => {
    host.setStoreFile(file, { dailyStats: { [day]: entry, [next]: entry } });
    expect(await getDailyStats()).toEqual({
      [day]: { percentagePoints: points, pages },
      [next]: { percentagePoints: points, pages },
    });
  });

  it('takes a baseline with a percentage outside 0 to 100 or an odd page as missing', async () => {
    host.setStoreFile(file, {
      lastReadingState: { [a]: { pct: -1e308, date: day }, [b]: { pct: 50, date: day, page: 1e308 } },
    });
    await report([`${day}T10:00Z`, a, 40], [`${day}T10:01Z`, b, 52, 7]);
    expect(stored().dailyStats).toEqual({ [day]: { percentagePoints: 2, pages: 0 } });
    expect(stored().lastReadingState).toEqual({ [a]: { pct: 40, date: day }, [b]: { pct: 52, date: day, page: 7 } });
  });

  it('a failed store request ends the report and leaves the baseline', async () => {
    await report([`${day}T10:00Z`, a, 30]);
    host.hook = (cmd, args) => {
      if (cmd === 'store.get' && args.key === 'dailyStats') throw 'store unavailable';
    };
    vi.setSystemTime(new Date(`${day}T10:01Z`));
    await expect(recordReadingProgress(a, 40)).rejects.toBe('store unavailable');
    host.hook = undefined;
    await report([`${day}T10:02Z`, a, 45]);
    expect(stored().dailyStats).toEqual({ [day]: { percentagePoints: 15, pages: 0 } });
  });

  it.each([
    [Number.NaN, undefined],
    [10, Number.POSITIVE_INFINITY],
  ])('refuses percentage %s with page %s', async (percentage, page) => {
    await expect(recordReadingProgress(a, percentage, page)).rejects.toThrow(TypeError);
    expect(host.calls).toEqual([]);
  });
});

describe('getDailyStats', () => {
  it('gives the empty map on an empty store', async () => {
    expect(await getDailyStats()).toEqual({});
  });
});
