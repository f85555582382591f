// Links of the book's markup to a position in its own text ("filepos:" and the position).

import type { MobiBook } from '../../mobi';

export const fileposScheme = 'filepos:';

/** The "filepos:" target of the link that holds `target`, or null for any other click. */
export function fileposLinkTarget(target: EventTarget | null): string | null {
  if (!(target instanceof Element)) return null;
  const link = target.closest('a[href]');
  const href = link?.getAttribute('href')?.trim() ?? '';
  return href.toLowerCase().startsWith(fileposScheme) ? href : null;
}

/** The id of the section that holds the link's position, or null when it names none. */
export function fileposSectionId(book: Pick<MobiBook, 'resolveHref'>, href: string): string | null {
  return book.resolveHref(href)?.id ?? null;
}
