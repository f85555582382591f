import type { TocItem } from '../readers/contract';

/** One entry of a chapter tree laid out as a line of the list. */
export interface ChapterRow {
  item: TocItem;
  /** 0 at the top; never `depthLimit` or more. */
  depth: number;
  /** The row of the entry this one is nested in; -1 at the top. */
  parent: number;
  /** 1-based place among the entries of its list, and their count. */
  position: number;
  siblings: number;
}

/**
 * The tree's entries in reading order, without recursion. Entries nested `depthLimit` levels
 * or deeper join the list of the deepest level, after their ancestor, in order.
 */
export function chapterRows(items: readonly TocItem[], depthLimit: number): ChapterRow[] {
  const rows: ChapterRow[] = [];
  // Lists still being read, innermost last; a flattened list is read into its ancestor's.
  const pending: { items: readonly TocItem[]; at: number; depth: number; parent: number }[] = [
    { items, at: 0, depth: 0, parent: -1 },
  ];
  // Rows of one list share their parent: entries so far per parent.
  const counts = new Map<number, number>();
  while (pending.length > 0) {
    const top = pending[pending.length - 1];
    if (top.at >= top.items.length) {
      pending.pop();
      continue;
    }
    const item = top.items[top.at++];
    const position = (counts.get(top.parent) ?? 0) + 1;
    counts.set(top.parent, position);
    const index = rows.push({ item, depth: top.depth, parent: top.parent, position, siblings: 0 }) - 1;
    const children = item.children;
    if (!children || children.length === 0) continue;
    if (top.depth + 1 < depthLimit) pending.push({ items: children, at: 0, depth: top.depth + 1, parent: index });
    else pending.push({ items: children, at: 0, depth: top.depth, parent: top.parent });
  }
  for (const row of rows) row.siblings = counts.get(row.parent) ?? 0;
  return rows;
}
