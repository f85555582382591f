import type { TocItem } from '../contract';

/** The document calls that resolve an outline destination to its page. */
export interface DestinationSource {
  getDestination(name: string): Promise<unknown[] | null>;
  getPageIndex(ref: unknown): Promise<number>;
}

/** One outline node as PDF.js gives it; only these fields are read. */
export interface OutlineEntry {
  title?: unknown;
  dest?: unknown;
  items?: OutlineEntry[];
}

/** An outline entry's id and page, for finding the current chapter. */
export interface OutlinePage {
  id: string;
  page: number;
}

interface OutlineResult {
  toc: TocItem[];
  /** Sorted by page; among equal pages, in outline order, parents before their entries. */
  byPage: OutlinePage[];
}

/** Hands out the ids of one book's outline entries: "0", "1", ... */
interface IdCounter {
  next: number;
}

/** The 1-based page of an outline destination; 1 when it cannot be resolved. */
export async function resolveOutlinePage(doc: DestinationSource, dest: unknown): Promise<number> {
  try {
    const explicit = typeof dest === 'string' ? await doc.getDestination(dest) : dest;
    if (!Array.isArray(explicit) || explicit[0] === undefined || explicit[0] === null) return 1;
    return (await doc.getPageIndex(explicit[0])) + 1;
  } catch {
    return 1;
  }
}

/**
 * The chapter list and page list of one level of the outline. Siblings take consecutive ids at
 * once; each then resolves its page and, after that, numbers and builds its own entries.
 */
export async function buildOutline(
  doc: DestinationSource,
  entries: readonly OutlineEntry[],
  counter: IdCounter,
  showPage: (page: number) => void,
): Promise<OutlineResult> {
  const ids = entries.map(() => String(counter.next++));
  const built = await Promise.all(
    entries.map(async (entry, index) => {
      const page = await resolveOutlinePage(doc, entry.dest);
      const nested =
        entry.items && entry.items.length > 0
          ? await buildOutline(doc, entry.items, counter, showPage)
          : { toc: [], byPage: [] };
      const item: TocItem = {
        id: ids[index],
        label: typeof entry.title === 'string' && entry.title !== '' ? entry.title : `Section ${index + 1}`,
        page,
        navigate: () => {
          void resolveOutlinePage(doc, entry.dest).then(showPage);
        },
      };
      if (nested.toc.length > 0) item.children = nested.toc;
      return { item, pages: [{ id: ids[index], page }, ...nested.byPage] };
    }),
  );
  const byPage = built.flatMap((entry) => entry.pages);
  byPage.sort((a, b) => a.page - b.page); // stable: equal pages keep outline order
  return { toc: built.map((entry) => entry.item), byPage };
}
