// Figures of the statistics dialog that come from the library list and the
// book records. Only listed books count.

import type { BookMeta } from '../state/types';

/** A listed book whose record holds a page count above 0. */
export interface SizedBook {
  path: string;
  meta: BookMeta & { totalPages: number };
}

const finishedPercentage = 99;

const recordOf = (records: Record<string, BookMeta>, path: string): BookMeta | undefined =>
  Object.hasOwn(records, path) ? records[path] : undefined;

export function finishedCount(paths: readonly string[], records: Record<string, BookMeta>): number {
  return paths.filter((path) => (recordOf(records, path)?.percentage ?? 0) >= finishedPercentage).length;
}

/** The largest and smallest listed book by page count; among equals, the one listed first. */
export function bookSizes(
  paths: readonly string[],
  records: Record<string, BookMeta>,
): { largest?: SizedBook; smallest?: SizedBook } {
  let largest: SizedBook | undefined;
  let smallest: SizedBook | undefined;
  for (const path of paths) {
    const meta = recordOf(records, path);
    const totalPages = meta?.totalPages;
    if (typeof totalPages !== 'number' || !(totalPages > 0)) continue;
    const book: SizedBook = { path, meta: { ...meta, totalPages } };
    if (!largest || totalPages > largest.meta.totalPages) largest = book;
    if (!smallest || totalPages < smallest.meta.totalPages) smallest = book;
  }
  return { largest, smallest };
}
