import type { TocItem } from '../../contract';

function usable(id: TocItem['id'] | undefined): id is string {
  return typeof id === 'string' && id !== '';
}

function decoded(text: string): string | null {
  try {
    return decodeURI(text);
  } catch {
    return null;
  }
}

/**
 * The chapter id for a content file: the exact target, then the target with its percent
 * escapes decoded, then (with `scanFileNames`) the first key that ends with the file name.
 * Null when none of these gives a usable id.
 */
export function findChapterId(
  hrefToId: ReadonlyMap<string, TocItem['id']>,
  sectionHref: string,
  scanFileNames: boolean,
): string | null {
  const base = sectionHref.split('#')[0];
  let id: TocItem['id'] | undefined;
  if (hrefToId.has(base)) {
    id = hrefToId.get(base);
  } else {
    const plain = decoded(base);
    if (plain !== null) id = hrefToId.get(plain);
  }
  if (!usable(id) && scanFileNames) {
    const name = base.slice(base.lastIndexOf('/') + 1);
    for (const [key, keyId] of hrefToId) {
      if (key.endsWith(name)) {
        id = keyId;
        break;
      }
    }
  }
  return usable(id) ? id : null;
}
