import type { TocItem } from '../../shell/readerView';
import type { EpubNavEntry } from './epubTypes';

/** The book's navigation as the chapter list; `display` shows a link target. */
export function normalizeEpubToc(
  entries: readonly EpubNavEntry[],
  display: (target: string) => void,
): TocItem[] {
  return entries.map((entry, index) => {
    const target = entry.href;
    const label = typeof entry.label === 'string' ? entry.label.trim() : '';
    const item: TocItem = {
      id: entry.id === undefined || entry.id === null ? String(index) : entry.id,
      label: label || `Chapter ${index + 1}`,
      navigate: () => {
        if (typeof target === 'string' && target !== '') display(target);
      },
    };
    if (typeof target === 'string') item.href = target.split('#')[0];
    if (entry.subitems && entry.subitems.length > 0) {
      item.children = normalizeEpubToc(entry.subitems, display);
    }
    return item;
  });
}
