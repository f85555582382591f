import { describe, expect, it, vi } from 'vitest';
import type { EpubLocation } from '../epubTypes';
import { correctRelocation, createTurnFlags, turnNext, turnPrev } from './pageTurns';

// Sections 0..2; section 0 has no previous section.
function at(section: number, page: number, total: number): EpubLocation {
  return { start: { cfi: `epubcfi(/6/${2 * section + 2}!/4/${page})`, displayed: { page, total } } };
}

function setup(location: EpubLocation) {
  const rendition = {
    location,
    next: vi.fn(async () => undefined),
    prev: vi.fn(async () => undefined),
    reportLocation: vi.fn(async () => undefined),
    manager: { scrollTo: vi.fn(), layout: { delta: 600 }, container: { scrollWidth: 7200 } },
  };
  const book = {
    spine: {
      get: (cfi: string) => {
        const section = (Number(/\/6\/(\d+)/.exec(cfi)![1]) - 2) / 2;
        return { href: `s${section}.xhtml`, prev: () => (section > 0 ? {} : undefined) };
      },
    },
  };
  const flags = createTurnFlags();
  // A relocation as the view handles it: true when it is saved and reported.
  const relocate = (next: EpubLocation) => {
    rendition.location = next;
    return !correctRelocation(flags, next, rendition);
  };
  return { rendition, book, flags, relocate };
}

describe('page turns', () => {
  it('Prev on the first page of a section ends on the last page of the previous one', () => {
    const { rendition, book, flags, relocate } = setup(at(2, 1, 5));
    turnPrev(flags, rendition, book);
    expect(rendition.prev).toHaveBeenCalledTimes(1);
    // The pagination lands on the first page of the previous section.
    expect(relocate(at(1, 1, 12))).toBe(false);
    expect(rendition.manager.scrollTo).toHaveBeenCalledWith(6600, 0, true);
    expect(rendition.reportLocation).toHaveBeenCalledTimes(1);
    expect(flags.navLock).toBe(true);
    expect(relocate(at(1, 12, 12))).toBe(true);
    expect(flags).toEqual(createTurnFlags());
  });

  it('Prev that lands on the last page already needs no correction', () => {
    const { rendition, book, flags, relocate } = setup(at(2, 1, 5));
    turnPrev(flags, rendition, book);
    expect(relocate(at(1, 12, 12))).toBe(true);
    expect(rendition.manager.scrollTo).not.toHaveBeenCalled();
  });

  it('Prev on the first page of the first section arms nothing', () => {
    const { rendition, book, flags, relocate } = setup(at(0, 1, 3));
    turnPrev(flags, rendition, book);
    expect(flags.snapToLastPage).toBe(false);
    expect(relocate(at(0, 1, 3))).toBe(true);
  });

  it('Next from the next-to-last page never skips the last page', () => {
    const { rendition, flags, relocate } = setup(at(1, 11, 12));
    turnNext(flags, rendition);
    expect(flags.checkSkippedLastPage).toBe(true);
    // The pagination jumps to page 1 of the next section: go back, then snap to the end.
    expect(relocate(at(2, 1, 5))).toBe(false);
    expect(rendition.prev).toHaveBeenCalledTimes(1);
    expect(relocate(at(1, 1, 12))).toBe(false);
    expect(rendition.manager.scrollTo).toHaveBeenCalledTimes(1);
    expect(relocate(at(1, 12, 12))).toBe(true);
  });

  it('Next from the next-to-last page that shows the last page goes on as usual', () => {
    const { rendition, flags, relocate } = setup(at(1, 11, 12));
    turnNext(flags, rendition);
    expect(relocate(at(1, 12, 12))).toBe(true);
    expect(rendition.prev).not.toHaveBeenCalled();
  });

  it.each([
    ['a one-page section', at(1, 1, 1)],
    ['a middle page', at(1, 5, 12)],
    ['the last page', at(1, 12, 12)],
  ])('Next on %s arms no check', (_name, location) => {
    const { rendition, flags } = setup(location);
    turnNext(flags, rendition);
    expect(flags.checkSkippedLastPage).toBe(false);
    expect(rendition.next).toHaveBeenCalledTimes(1);
  });

  it('ignores turns until a relocation releases the lock, whatever caused it', () => {
    const { rendition, book, flags, relocate } = setup(at(1, 5, 12));
    turnNext(flags, rendition);
    turnNext(flags, rendition);
    turnPrev(flags, rendition, book);
    expect(rendition.next).toHaveBeenCalledTimes(1);
    expect(rendition.prev).not.toHaveBeenCalled();
    // A relocation without a start CFI releases the lock too, and stops there.
    expect(correctRelocation(flags, { start: {} }, rendition)).toBe(true);
    expect(flags.navLock).toBe(false);
    expect(relocate(at(1, 6, 12))).toBe(true);
    turnPrev(flags, rendition, book);
    expect(rendition.prev).toHaveBeenCalledTimes(1);
  });

  it('does nothing without a rendition', () => {
    const flags = createTurnFlags();
    turnNext(flags, null);
    turnPrev(flags, null, null);
    expect(flags.navLock).toBe(false);
  });
});
