import type { TocItem } from '../../contract';

/** Content file -> id of the first chapter (in pre-order) that points into it. */
export function buildHrefToTocId(items: readonly TocItem[]): Map<string, TocItem['id']> {
  const map = new Map<string, TocItem['id']>();
  const walk = (list: readonly TocItem[]) => {
    for (const item of list) {
      if (typeof item.href === 'string' && item.href !== '' && !map.has(item.href)) {
        map.set(item.href, item.id);
      }
      if (item.children) walk(item.children);
    }
  };
  walk(items);
  return map;
}
