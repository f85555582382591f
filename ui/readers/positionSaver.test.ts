import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { positionSaveDelayMs } from '../common/timings';
import { createPositionSaver } from './positionSaver';

describe('createPositionSaver', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it(`writes only the last position, ${positionSaveDelayMs} ms after the last call, whatever the book`, () => {
    const save = vi.fn(() => Promise.resolve());
    const saver = createPositionSaver(save);
    saver('/books/a.pdf', 3);
    vi.advanceTimersByTime(positionSaveDelayMs - 100);
    saver('/books/a.pdf', 4);
    vi.advanceTimersByTime(positionSaveDelayMs - 100);
    saver('/books/b.epub', 'epubcfi(/6/4!/4/2)'); // another book in the same view cancels a's save
    vi.advanceTimersByTime(positionSaveDelayMs - 1);
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save.mock.calls).toEqual([['/books/b.epub', 'epubcfi(/6/4!/4/2)']]);

    saver('/books/b.epub', 'epubcfi(/6/6!/4/2)');
    vi.advanceTimersByTime(positionSaveDelayMs);
    expect(save).toHaveBeenCalledTimes(2);
  });

  it('does not wait for a save, nor let a failed one escape', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const save = vi.fn(() => Promise.reject(new Error('store down')));
    const saver = createPositionSaver(save);
    saver('/books/a.mobi', 1);
    await vi.advanceTimersByTimeAsync(positionSaveDelayMs);
    saver('/books/a.mobi', 2);
    await vi.advanceTimersByTimeAsync(positionSaveDelayMs);
    expect(save).toHaveBeenCalledTimes(2);
    expect(error).toHaveBeenCalledTimes(2);
    error.mockRestore();
  });
});
