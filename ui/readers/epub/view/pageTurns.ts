// Page turns and their corrections at section edges. epub.js's pagination can land a
// backward turn on the first page of the previous section, and a forward turn from a
// section's next-to-last page can skip its last page; the relocation that follows a turn
// puts both right before it is saved or reported.

import type { EpubLocation, EpubRendition } from '../epubTypes';

/** What a turn reads of the book: the section a CFI is in, and the one before it. */
interface TurnBook {
  spine: { get(target: string): { prev?(): unknown } | null | undefined };
}

/** What a turn asks of the rendition. */
type TurnRendition = Pick<EpubRendition, 'location' | 'next' | 'prev' | 'reportLocation' | 'manager'>;

interface TurnFlags {
  /** A turn (or its correction) is under way until the next relocation. */
  navLock: boolean;
  /** After the next relocation, move to the last page of the displayed section. */
  snapToLastPage: boolean;
  /** After the next relocation, check whether a forward turn skipped a last page. */
  checkSkippedLastPage: boolean;
}

export function createTurnFlags(): TurnFlags {
  return { navLock: false, snapToLastPage: false, checkSkippedLastPage: false };
}

export function resetTurnFlags(flags: TurnFlags): void {
  Object.assign(flags, createTurnFlags());
}

function hasPreviousSection(book: TurnBook | null, location: EpubLocation | null | undefined) {
  const cfi = location?.start?.cfi;
  if (!book || !cfi) return false;
  return Boolean(book.spine.get(cfi)?.prev?.());
}

export function turnPrev(flags: TurnFlags, rendition: TurnRendition | null, book: TurnBook | null): void {
  if (!rendition || flags.navLock) return;
  flags.navLock = true;
  const location = rendition.location;
  if (location?.start?.displayed?.page === 1 && hasPreviousSection(book, location)) {
    flags.snapToLastPage = true;
  }
  void rendition.prev();
}

export function turnNext(flags: TurnFlags, rendition: TurnRendition | null): void {
  if (!rendition || flags.navLock) return;
  flags.navLock = true;
  const displayed = rendition.location?.start?.displayed;
  if (displayed?.page && displayed.total && displayed.total > 1 && displayed.page === displayed.total - 1) {
    flags.checkSkippedLastPage = true;
  }
  void rendition.next();
}

/**
 * The first steps of every relocation: releases the turn lock, then applies a pending
 * correction. True when handling stops here (no start CFI, or a correction was started),
 * so that this relocation is neither saved nor reported.
 */
export function correctRelocation(
  flags: TurnFlags,
  location: EpubLocation | null | undefined,
  rendition: TurnRendition,
): boolean {
  flags.navLock = false;
  if (!location?.start?.cfi) return true;
  const displayed = location.start.displayed;
  if (flags.snapToLastPage) {
    flags.snapToLastPage = false;
    const manager = rendition.manager;
    if (manager && displayed?.page && displayed.total && displayed.page < displayed.total) {
      flags.navLock = true;
      manager.scrollTo(manager.container.scrollWidth - manager.layout.delta, 0, true);
      void rendition.reportLocation();
      return true;
    }
  }
  if (flags.checkSkippedLastPage) {
    flags.checkSkippedLastPage = false;
    if (displayed?.page === 1) {
      flags.navLock = true;
      void rendition.prev();
      flags.snapToLastPage = true;
      return true;
    }
  }
  return false;
}
