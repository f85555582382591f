import { tocDepthLimit } from '../../contract';
import type { EpubNavEntry } from '../epubTypes';

/** One navigation entry in document order, with its nesting depth (0 at the top). */
export interface TocRecord {
  depth: number;
  entry: EpubNavEntry & { subitems: EpubNavEntry[] };
}

/**
 * The records nested by their depths. Levels past `tocDepthLimit` join the list of their
 * deepest kept ancestor's level, in document order: deep nesting is flattened, never dropped.
 */
export function nestRecords(records: readonly TocRecord[]): EpubNavEntry[] {
  const top: EpubNavEntry[] = [];
  const lists: EpubNavEntry[][] = [top];
  for (const { depth, entry } of records) {
    const level = Math.min(depth, tocDepthLimit - 1, lists.length - 1);
    lists[level].push(entry);
    lists.length = level + 1;
    if (level + 1 < tocDepthLimit) lists.push(entry.subitems);
  }
  return top;
}

/** Walks `root`'s elements and text in document order without recursion, as a markup scan would. */
export function walkElements(
  root: Element,
  handler: {
    open(name: string, attributes: ReadonlyMap<string, string>): void;
    close(): void;
    text(text: string): void;
  },
): void {
  const attributesOf = (element: Element) => new Map([...element.attributes].map((a) => [a.name, a.value] as const));
  handler.open(root.nodeName, attributesOf(root));
  let node: Node | null = root.firstChild;
  while (node && node !== root) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      handler.open(node.nodeName, attributesOf(node as Element));
      if (node.firstChild) {
        node = node.firstChild;
        continue;
      }
      handler.close();
    } else if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
      handler.text(node.nodeValue ?? '');
    }
    while (node && node !== root && !node.nextSibling) {
      node = node.parentNode;
      if (node && node !== root) handler.close();
    }
    if (node && node !== root) node = node.nextSibling;
  }
  handler.close();
}

/** A qualified name without its prefix. */
export const localNameOf = (name: string) => name.slice(name.indexOf(':') + 1);
