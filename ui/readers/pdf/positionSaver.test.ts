import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPositionSaver } from './positionSaver';

describe('createPositionSaver', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('writes only the last page, 500 ms after the last call, whatever the book', () => {
    const save = vi.fn(() => Promise.resolve());
    const saver = createPositionSaver(save);
    saver('/books/a.pdf', 3);
    vi.advanceTimersByTime(400);
    saver('/books/a.pdf', 4);
    vi.advanceTimersByTime(400);
    saver('/books/b.pdf', 9); // another book shown in the same view cancels a's save
    vi.advanceTimersByTime(499);
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save.mock.calls).toEqual([['/books/b.pdf', 9]]);

    saver('/books/b.pdf', 10);
    vi.advanceTimersByTime(500);
    expect(save.mock.calls).toEqual([
      ['/books/b.pdf', 9],
      ['/books/b.pdf', 10],
    ]);
  });
});
