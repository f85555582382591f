import type { TocItem } from '../../contract';
import type { EpubNavEntry } from '../epubTypes';

/** `id`, or when an earlier entry has it, `id`-2, `id`-3 ... whichever is still free. */
function uniqueId(id: string, taken: Set<string>): string {
  let unique = id;
  for (let n = 2; taken.has(unique); n++) unique = `${id}-${n}`;
  taken.add(unique);
  return unique;
}

/**
 * The book's navigation as the chapter list; `display` shows a link target. Ids are unique
 * over the whole list: books that give every entry the same id still tell them apart.
 */
export function normalizeEpubToc(
  entries: readonly EpubNavEntry[],
  display: (target: string) => void,
  taken = new Set<string>(),
): TocItem[] {
  return entries.map((entry, index) => {
    const target = entry.href;
    const label = typeof entry.label === 'string' ? entry.label.trim() : '';
    const id = entry.id === undefined || entry.id === null ? String(index) : entry.id;
    const item: TocItem = {
      id: id === false ? false : uniqueId(id, taken),
      label: label || `Chapter ${index + 1}`,
      navigate: () => {
        if (typeof target === 'string' && target !== '') display(target);
      },
    };
    if (typeof target === 'string') item.href = target.split('#')[0];
    if (entry.subitems && entry.subitems.length > 0) {
      item.children = normalizeEpubToc(entry.subitems, display, taken);
    }
    return item;
  });
}
