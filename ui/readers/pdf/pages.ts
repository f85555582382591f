import type { ReadingPosition } from '../../state/types';

/** `page` kept within 1 .. `count`; 1 while no document has given a count. */
export function clampPage(page: number, count: number): number {
  return Math.max(1, Math.min(page, count));
}

/** The stored page when it is a whole page of the document, else 1. */
export function startPage(stored: ReadingPosition | undefined, count: number): number {
  if (typeof stored !== 'number' || !Number.isInteger(stored)) return 1;
  return stored >= 1 && stored <= count ? stored : 1;
}
