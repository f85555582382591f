import { NotWellFormed, scanMarkup, type MarkupHandler } from '../locations/markupScanner';
import type { EpubNavEntry } from '../epubTypes';
import { localNameOf, nestRecords, walkElements, type TocRecord } from './tocTree';

type Handler = Pick<MarkupHandler, 'open' | 'close' | 'text'>;

interface Item {
  record: TocRecord;
  parent: Item | null;
  liId: string;
  /** The first link of the entry, else its first span: href and text. */
  link: { href: string; label: string } | null;
  span: { href: string; label: string } | null;
}

type Frame =
  | { kind: 'nav' | 'other' }
  | { kind: 'list'; owner: Item | null }
  | { kind: 'item'; item: Item; listSeen: boolean }
  | { kind: 'content'; target: { label: string } };

const isTocNav = (attributes: ReadonlyMap<string, string>) =>
  [...attributes].some(([name, value]) => localNameOf(name) === 'type' && value.split(/\s+/).includes('toc'));

/**
 * The toc navigation's entries as epub.js reads them: each li of the first ol under the nav
 * (and under each entry) with its first link, else its first span; an entry with neither is
 * left out with what it holds.
 */
function navRecords(): Handler & { items: Item[] } {
  const items: Item[] = [];
  const open: Frame[] = [];
  let navSeen = false;
  let navListSeen = false;
  let capture: { label: string } | null = null;
  let captureDepth = 0;
  return {
    items,
    open(qualified, attributes) {
      const name = localNameOf(qualified).toLowerCase();
      const parent = open[open.length - 1];
      let frame: Frame = { kind: 'other' };
      if (capture) {
        captureDepth++;
      } else if (name === 'nav' && !navSeen && isTocNav(attributes)) {
        navSeen = true;
        frame = { kind: 'nav' };
      } else if (name === 'ol' && parent?.kind === 'nav' && !navListSeen) {
        navListSeen = true;
        frame = { kind: 'list', owner: null };
      } else if (name === 'ol' && parent?.kind === 'item' && !parent.listSeen) {
        parent.listSeen = true;
        frame = { kind: 'list', owner: parent.item };
      } else if (name === 'li' && parent?.kind === 'list') {
        const owner = parent.owner;
        const item: Item = {
          record: {
            depth: owner ? owner.record.depth + 1 : 0,
            entry: { id: undefined, href: '', label: '', subitems: [] },
          },
          parent: owner,
          liId: attributes.get('id') ?? '',
          link: null,
          span: null,
        };
        items.push(item);
        frame = { kind: 'item', item, listSeen: false };
      } else if ((name === 'a' || name === 'span') && parent?.kind === 'item') {
        const slot = name === 'a' ? 'link' : 'span';
        if (!parent.item[slot]) {
          const target = { href: attributes.get('href') ?? '', label: '' };
          parent.item[slot] = target;
          capture = target;
          captureDepth = 0;
          frame = { kind: 'content', target };
        }
      }
      open.push(frame);
    },
    close() {
      if (capture && captureDepth > 0) {
        captureDepth--;
        open.pop();
        return;
      }
      const frame = open.pop();
      if (frame?.kind === 'content') capture = null;
    },
    text(text) {
      if (capture) capture.label += text;
    },
  };
}

function entriesOf(items: readonly Item[]): EpubNavEntry[] {
  const kept = new Set<Item>();
  const records: TocRecord[] = [];
  for (const item of items) {
    const content = item.link ?? item.span;
    if (!content || (item.parent && !kept.has(item.parent))) continue;
    kept.add(item);
    const { entry } = item.record;
    entry.href = content.href;
    entry.label = content.label;
    entry.id = item.liId || content.href;
    records.push(item.record);
  }
  return nestRecords(records);
}

/**
 * The navigation document's toc entries, read from its text in one pass so that no parser's
 * depth limit cuts them; levels past the limit are flattened.
 */
export function readNavToc(nav: string): EpubNavEntry[] {
  let reader = navRecords();
  try {
    scanMarkup(nav, { ...reader, doctype: () => null, cdata: reader.text });
  } catch (error) {
    if (!(error instanceof NotWellFormed)) throw error;
    const root = new DOMParser().parseFromString(nav, 'application/xhtml+xml').documentElement;
    reader = navRecords();
    walkElements(root, reader);
  }
  return entriesOf(reader.items);
}
