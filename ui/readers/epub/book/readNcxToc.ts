import { NotWellFormed, scanMarkup, type MarkupHandler } from '../locations/markupScanner';
import type { EpubNavEntry } from '../epubTypes';
import { localNameOf, nestRecords, walkElements, type TocRecord } from './tocTree';

type Handler = Pick<MarkupHandler, 'open' | 'close' | 'text'>;

/** Reads the first navMap's navPoints as records, whatever their nesting depth. */
function ncxRecords(): Handler & { records: TocRecord[] } {
  const records: TocRecord[] = [];
  // Per open element: its local name and, for a navPoint, its record.
  const open: { name: string; record?: TocRecord }[] = [];
  let navMapSeen = false;
  let inNavMap = false;
  const points: TocRecord[] = [];
  const labelSeen = new Set<TocRecord>();
  let labelOf: TocRecord | null = null;
  return {
    records,
    open(qualified, attributes) {
      const name = localNameOf(qualified);
      const parent = open[open.length - 1];
      const frame: { name: string; record?: TocRecord } = { name };
      if (name === 'navMap' && !navMapSeen) {
        navMapSeen = inNavMap = true;
      } else if (inNavMap && name === 'navPoint' && (parent.name === 'navMap' || parent.record)) {
        const record: TocRecord = {
          depth: points.length,
          // As epub.js gives it: false for a navPoint without an id attribute.
          entry: { id: attributes.get('id') || false, href: undefined, label: '', subitems: [] },
        };
        records.push(record);
        points.push(record);
        frame.record = record;
      } else if (parent?.record && name === 'content' && parent.record.entry.href === undefined) {
        parent.record.entry.href = attributes.get('src');
      } else if (parent?.record && name === 'navLabel' && !labelSeen.has(parent.record)) {
        labelSeen.add(parent.record);
        labelOf = parent.record;
        frame.name = 'label';
      }
      open.push(frame);
    },
    close() {
      const frame = open.pop();
      if (frame?.record) points.pop();
      else if (frame?.name === 'label') labelOf = null;
      else if (frame?.name === 'navMap') inNavMap = false;
    },
    text(text) {
      if (labelOf) labelOf.entry.label += text;
    },
  };
}

/**
 * The NCX's navigation entries, nested as its navPoints are (epub.js files each navPoint
 * under its parent's id, which loses every entry when the ids repeat). Read from the text in
 * one pass, so no parser's depth limit cuts it; levels past the limit are flattened.
 */
export function readNcxToc(ncx: string): EpubNavEntry[] {
  let reader = ncxRecords();
  try {
    scanMarkup(ncx, { ...reader, doctype: () => null, cdata: reader.text });
  } catch (error) {
    if (!(error instanceof NotWellFormed)) throw error;
    // Markup the scan refuses goes to the engine's parser, as epub.js reads it.
    const root = new DOMParser().parseFromString(ncx, 'application/xml').documentElement;
    reader = ncxRecords();
    walkElements(root, reader);
  }
  return nestRecords(reader.records);
}
