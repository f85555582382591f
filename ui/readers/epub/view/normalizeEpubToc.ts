import { tocDepthLimit, type TocItem } from '../../contract';
import type { EpubNavEntry } from '../epubTypes';

/** Hands out ids unique over one list: `id`, or when taken, `id`-2, `id`-3 ... whichever is free. */
function uniqueIds(): (id: string) => string {
  const taken = new Set<string>();
  // Per id, the suffix to try first: every lower one was taken when last looked at.
  const nextSuffix = new Map<string, number>();
  return (id) => {
    let unique = id;
    if (taken.has(id)) {
      let n = nextSuffix.get(id) ?? 2;
      while (taken.has(`${id}-${n}`)) n++;
      nextSuffix.set(id, n + 1);
      unique = `${id}-${n}`;
    }
    taken.add(unique);
    return unique;
  };
}

function itemOf(entry: EpubNavEntry, index: number, display: (target: string) => void, unique: (id: string) => string) {
  const target = entry.href;
  const label = typeof entry.label === 'string' ? entry.label.trim() : '';
  const id = entry.id === undefined || entry.id === null ? String(index) : entry.id;
  const item: TocItem = {
    id: id === false ? false : unique(id),
    label: label || `Chapter ${index + 1}`,
    navigate: () => {
      if (typeof target === 'string' && target !== '') display(target);
    },
  };
  if (typeof target === 'string') item.href = target.split('#')[0];
  return item;
}

/**
 * The book's navigation as the chapter list; `display` shows a link target. Ids are unique
 * over the whole list: books that give every entry the same id still tell them apart. Read
 * without recursion; levels past `tocDepthLimit` join the deepest kept level in document order.
 */
export function normalizeEpubToc(entries: readonly EpubNavEntry[], display: (target: string) => void): TocItem[] {
  const unique = uniqueIds();
  const top: TocItem[] = [];
  // Entries still to read, last first, each with the list it goes into and its depth.
  const pending: { entries: readonly EpubNavEntry[]; at: number; into: TocItem[]; depth: number }[] = [
    { entries, at: 0, into: top, depth: 0 },
  ];
  while (pending.length > 0) {
    const level = pending[pending.length - 1];
    if (level.at >= level.entries.length) {
      pending.pop();
      continue;
    }
    const index = level.at++;
    const entry = level.entries[index];
    const item = itemOf(entry, index, display, unique);
    level.into.push(item);
    const sub = entry.subitems;
    if (!sub || sub.length === 0) continue;
    if (level.depth + 1 < tocDepthLimit) {
      item.children = [];
      pending.push({ entries: sub, at: 0, into: item.children, depth: level.depth + 1 });
    } else {
      pending.push({ entries: sub, at: 0, into: level.into, depth: level.depth });
    }
  }
  return top;
}
