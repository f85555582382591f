import type { OutlinePage } from './outline';

/**
 * The id of the last outline entry that starts at or before `page`, or null when the first
 * entry starts after it. `byPage` is sorted by page, so among entries on one page the deepest,
 * latest one wins.
 */
export function currentChapterId(byPage: readonly OutlinePage[], page: number): string | null {
  let current: string | null = null;
  for (const entry of byPage) {
    if (entry.page > page) break;
    current = entry.id;
  }
  return current;
}
