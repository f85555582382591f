// The guide's table of contents: the "toc" reference, its section parsed as XML, the entries.
import { parseXml, type XmlRecord } from './xml';

export interface TocEntry {
  label?: string;
  href: string;
  children?: TocEntry[];
}

export interface ChapterSpan {
  text: string;
  start: number;
  end?: number;
  /** A part of a long stretch of text that goes on from the section before. */
  continues?: boolean;
}

/** The chapter that holds a text position: the first whose end lies past it; the last holds the rest. */
export function chapterAtPosition<T extends ChapterSpan>(chapters: readonly T[], position: number): T | undefined {
  for (const chapter of chapters) {
    if (chapter.end === undefined) return position >= chapter.start ? chapter : undefined;
    if (chapter.end > position) return chapter;
  }
  return undefined;
}

const lineBreak = /[\n\r\u2028\u2029]/;

/**
 * Reference marks: per line, from its first "<reference" to its last "/>".
 * Scanned by hand so that a long line without "/>" costs one pass.
 */
function findReferenceMarks(head: string): string[] {
  const marks: string[] = [];
  for (const line of head.split(lineBreak)) {
    const begin = line.indexOf('<reference');
    if (begin < 0) continue;
    const close = line.lastIndexOf('/>');
    if (close >= begin + '<reference'.length) marks.push(line.slice(begin, close + 2));
  }
  return marks;
}

/** The chapter that the guide's "toc" reference points into, or undefined. */
export function findTocChapter<T extends ChapterSpan>(head: string, chapters: readonly T[]): T | undefined {
  for (const mark of findReferenceMarks(head)) {
    const type = /type="([^"]+)"/.exec(mark)?.[1].trim();
    const at = mark.indexOf('filepos=');
    const positionText = at < 0 ? '' : mark.slice(at + 'filepos='.length).trim();
    if (type !== 'toc' || positionText === '') continue;
    const number = /^[+-]?\d+/.exec(positionText);
    return number ? chapterAtPosition(chapters, parseInt(number[0], 10)) : undefined;
  }
  return undefined;
}

const firstOf = (record: XmlRecord, key: string): unknown =>
  Array.isArray(record[key]) ? (record[key] as unknown[])[0] : undefined;

/** A filepos attribute as a number: digits lose leading zeros, "" is 0, anything else NaN. */
function fileposNumber(value: unknown): string {
  return String(typeof value === 'string' ? Number(value) : NaN);
}

/**
 * Levels of the table of contents kept as nesting: real books nest a few; an entry deeper than
 * this stands at this level, after the entries before it, so that nothing of the list is lost
 * and no walk of it goes deeper.
 */
export const maxTocDepth = 32;

/**
 * Appends the TOC entries found in `records` (element records with "#name") to `entries`,
 * depth first and without recursion: the lines of a line with anchor nest under its entry,
 * those of a line without anchor go, and nesting past `maxTocDepth` is flattened.
 */
export function parseNavMap(records: readonly XmlRecord[], entries: TocEntry[]): void {
  const stack: { records: readonly XmlRecord[]; at: number; entries: TocEntry[]; depth: number }[] = [
    { records, at: 0, entries, depth: 1 },
  ];
  while (stack.length > 0) {
    const level = stack[stack.length - 1];
    if (level.at >= level.records.length) {
      stack.pop();
      continue;
    }
    const record = level.records[level.at++];
    const name = record['#name'];
    if (name !== 'p' && name !== 'blockquote') continue;
    let entry: TocEntry | undefined;
    const anchor = firstOf(record, 'a');
    if (anchor !== undefined) {
      entry = {} as TocEntry;
      if (typeof anchor === 'string') {
        entry.label = anchor;
        entry.href = 'filepos:' + fileposNumber(undefined);
      } else {
        const a = anchor as XmlRecord;
        if (typeof a['_'] === 'string') entry.label = a['_'];
        const attrs = a['$'] as XmlRecord | undefined;
        entry.href = 'filepos:' + fileposNumber(attrs?.['filepos']);
      }
      level.entries.push(entry);
    }
    if (!('p' in record || 'blockquote' in record)) continue;
    const children = (record['children'] as XmlRecord[] | undefined) ?? [];
    // Lines under a line without anchor are walked for nothing: their entries have no place.
    if (!entry) {
      if (level.depth < maxTocDepth) stack.push({ records: children, at: 0, entries: [], depth: level.depth + 1 });
      continue;
    }
    if (level.depth < maxTocDepth) {
      entry.children = [];
      stack.push({ records: children, at: 0, entries: entry.children, depth: level.depth + 1 });
    } else {
      stack.push({ records: children, at: 0, entries: level.entries, depth: level.depth });
    }
  }
}

/** The guide reader: the TOC entries of the section that the head's "toc" reference names. */
export async function readGuideToc(head: string, chapters: readonly ChapterSpan[]): Promise<TocEntry[]> {
  const chapter = findTocChapter(head, chapters);
  if (!chapter) return [];
  // A long contents section is read with the parts that go on from it.
  const parts = [chapter.text];
  for (let k = chapters.indexOf(chapter) + 1; k < chapters.length && chapters[k].continues; k++) {
    parts.push(chapters[k].text);
  }
  const markup = '<wrapper>' + parts.join('').replace(/filepos=(\d+)/gi, 'filepos="$1"') + '</wrapper>';
  const result = await parseXml(markup, {
    preserveChildrenOrder: true,
    explicitChildren: true,
    childkey: 'children',
  });
  const wrapper = result?.['wrapper'] as XmlRecord | undefined;
  const entries: TocEntry[] = [];
  const children = wrapper && typeof wrapper === 'object' ? wrapper['children'] : undefined;
  parseNavMap(Array.isArray(children) ? (children as XmlRecord[]) : [], entries);
  return entries;
}
