import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BookMeta } from '../state/types';
import { createBookMetaWriter } from './bookMetaWriter';
import { bookMetaWriteDelayMs } from '../common/timings';

describe('bookMetaWriter', () => {
  let writes: [string, BookMeta][];
  let writer: ReturnType<typeof createBookMetaWriter>;

  beforeEach(() => {
    vi.useFakeTimers();
    writes = [];
    writer = createBookMetaWriter((path, patch) => writes.push([path, patch]));
  });
  afterEach(() => vi.useRealTimers());

  it(`merges patches of one book into one write ${bookMetaWriteDelayMs} ms after the last, later fields winning`, () => {
    writer.write('/a.pdf', { title: 'A', percentage: 10, totalPages: 90 });
    vi.advanceTimersByTime(bookMetaWriteDelayMs - 1);
    writer.write('/a.pdf', { percentage: 12, totalPages: undefined });
    vi.advanceTimersByTime(bookMetaWriteDelayMs - 1);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual([['/a.pdf', { title: 'A', percentage: 12, totalPages: undefined }]]);
    expect('totalPages' in writes[0][1]).toBe(true);
    vi.advanceTimersByTime(5 * bookMetaWriteDelayMs);
    expect(writes).toHaveLength(1);
  });

  it("drops a pending patch when another book's patch comes in", () => {
    writer.write('/a.epub', { percentage: 40 });
    writer.write('/b.epub', { title: 'B' });
    vi.advanceTimersByTime(bookMetaWriteDelayMs);
    expect(writes).toEqual([['/b.epub', { title: 'B' }]]);
  });

  it('flushes a pending patch at once and then has nothing left to write', () => {
    writer.flush();
    expect(writes).toEqual([]);
    writer.write('/a.epub', { percentage: 40 });
    writer.flush();
    expect(writes).toEqual([['/a.epub', { percentage: 40 }]]);
    vi.advanceTimersByTime(bookMetaWriteDelayMs);
    writer.flush();
    expect(writes).toHaveLength(1);
  });

  it("does not keep the caller's patch object", () => {
    const patch: BookMeta = { percentage: 1 };
    writer.write('/a.epub', patch);
    writer.write('/a.epub', { percentage: 2 });
    writer.flush();
    expect(patch).toEqual({ percentage: 1 });
  });
});
