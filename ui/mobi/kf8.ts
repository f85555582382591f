// KF8 text: the files rebuilt from their skeletons and fragments, and the positions links name.
import { NONE, concatBytes, readFields, type FieldLayout } from './fields';
import { readIndexTable } from './indx';

const fdstHeaderLayout: FieldLayout = [
  ['magic', 0, 4, 'string'],
  ['length', 4, 4, 'uint'],
  ['count', 8, 4, 'uint'],
];

interface FdstHeader {
  magic: string;
  length: number;
  count: number;
}

/** What the assembly needs of the KF8 part. */
interface Kf8Source {
  kf8Header?: { fdst: number; skel: number; frag: number };
  loadRecord: (index: number) => Uint8Array;
  decode: (bytes: Uint8Array) => string;
}

/** One rebuilt file: its bytes and where it starts in the concatenation of all files. */
interface Kf8File {
  bytes: Uint8Array;
  start: number;
}

interface Kf8Text {
  files: Kf8File[];
  /** The text of flow `index`, as a "kindle:flow:" reference names it; undefined for none. */
  flow: (index: number) => Uint8Array | undefined;
  /** Position in the concatenated files of fragment `fid`, offset `off`; undefined for an unknown fragment. */
  position: (fid: number, off: number) => number | undefined;
}

function fail(reason: string): never {
  throw new Error(`Cannot assemble KF8 book: ${reason}`);
}

/**
 * The spans of the text's flows from the FDST record: flow 0 is the markup, later ones style
 * sheets and images the markup names. Without an FDST record the whole text is flow 0.
 */
function flowSpans(source: Kf8Source, bookText: Uint8Array): Uint8Array[] {
  const fdst = source.kf8Header?.fdst ?? NONE;
  if (fdst === NONE) return [bookText];
  const record = source.loadRecord(fdst);
  const header = readFields<FdstHeader>(record, fdstHeaderLayout);
  if (header.magic !== 'FDST') fail('bad FDST record');
  if (header.count === 0) return [bookText];
  const view = new DataView(record.buffer, record.byteOffset, record.byteLength);
  if (record.length < header.length + 8) fail('bad FDST record');
  const spans: Uint8Array[] = [];
  // As many entries as the record holds, whatever the count claims.
  for (let k = 0, at = header.length; k < header.count && at + 8 <= record.length; k++, at += 8) {
    const start = Math.min(view.getUint32(at), bookText.length);
    const end = Math.min(view.getUint32(at + 4), bookText.length);
    spans.push(bookText.subarray(start, Math.max(start, end)));
  }
  return spans;
}

/** Files rebuilt between two pauses of the assembly. */
const pauseSkeletons = 2000;

/** How many pieces the insertions of one book may pass over in all, as a bound of its work. */
const insertionSteps = 1 << 22;

/**
 * A file's text held as a list of pieces, each fragment inserted at a byte offset. The search
 * for the piece holding an offset starts at the last insertion when the offset lies past it,
 * as fragments in order do; `steps` counts the pieces passed over or moved.
 */
class PieceText {
  readonly pieces: Uint8Array[];
  private lastIndex = 0;
  private lastOffset = 0;

  constructor(
    first: Uint8Array,
    private readonly steps: { left: number },
  ) {
    this.pieces = [first];
  }

  insert(at: number, piece: Uint8Array): void {
    const { pieces } = this;
    let k = at >= this.lastOffset ? this.lastIndex : 0;
    let offset = at >= this.lastOffset ? this.lastOffset : 0;
    for (; k < pieces.length; k++) {
      if (--this.steps.left < 0) fail('too many fragments out of order');
      const current = pieces[k];
      if (at <= offset + current.length) {
        const cut = at - offset;
        // The splice moves every piece after this one; no empty piece is left to pass over.
        this.steps.left -= pieces.length - k;
        if (cut === 0) pieces.splice(k, 0, piece);
        else if (cut === current.length) pieces.splice(++k, 0, piece);
        else pieces.splice(k++, 1, current.subarray(0, cut), piece, current.subarray(cut));
        this.lastIndex = k;
        this.lastOffset = at;
        return;
      }
      offset += current.length;
    }
    pieces.push(piece);
    this.lastIndex = pieces.length - 1;
    this.lastOffset = offset;
  }
}

/**
 * Rebuilds the book's files. The markup flow holds each file's skeleton followed by its
 * fragments; the skeleton index gives each skeleton's span and fragment count, the fragment
 * index (in file order) each fragment's length and the flow position where it is inserted.
 * `pause` is awaited between the steps of a big book's assembly.
 */
export async function assembleKf8(
  source: Kf8Source,
  bookText: Uint8Array,
  pause: () => Promise<void> = async () => {},
): Promise<Kf8Text> {
  const header = source.kf8Header;
  if (!header || header.skel === NONE) fail('no skeleton index');
  if (header.frag === NONE) fail('no fragment index');
  const flows = flowSpans(source, bookText);
  const flow = flows[0];
  const load = (index: number) => source.loadRecord(index);
  const decode = (bytes: Uint8Array) => source.decode(bytes);
  const skeletons = readIndexTable(load, header.skel, decode).entries;
  await pause();
  const fragments = readIndexTable(load, header.frag, decode).entries;
  await pause();
  if (skeletons.length === 0) fail('empty skeleton index');

  const files: Kf8File[] = [];
  const steps = { left: insertionSteps };
  const fragmentStarts: number[] = [];
  let next = 0;
  let start = 0;
  for (const [index, skeleton] of skeletons.entries()) {
    if (index % pauseSkeletons === pauseSkeletons - 1) await pause();
    const [count] = skeleton.tags.get(1) ?? [0];
    const [skeletonStart, skeletonLength] = skeleton.tags.get(6) ?? [];
    if (skeletonStart === undefined || skeletonLength === undefined || skeletonStart + skeletonLength > flow.length) {
      fail('bad skeleton entry');
    }
    const text = new PieceText(flow.subarray(skeletonStart, skeletonStart + skeletonLength), steps);
    let from = skeletonStart + skeletonLength;
    for (let k = 0; k < count; k++, next++) {
      const fragment = fragments[next];
      const length = fragment?.tags.get(6)?.[1];
      const insertAt = fragment ? parseInt(fragment.name, 10) - skeletonStart : NaN;
      if (length === undefined || !(insertAt >= 0) || from + length > flow.length) fail('bad fragment entry');
      text.insert(insertAt, flow.subarray(from, from + length));
      fragmentStarts[next] = start + insertAt;
      from += length;
    }
    const bytes = concatBytes(text.pieces);
    files.push({ bytes, start });
    start += bytes.length;
  }
  return {
    files,
    flow: (index) => (index > 0 ? flows[index] : undefined),
    position: (fid, off) => (fragmentStarts[fid] === undefined ? undefined : fragmentStarts[fid] + off),
  };
}

const bodyOpen = /<body\b[^>]*>/i;
const htmlOpen = /<html\b[^>]*>/i;
const styleLink = /<link\b[^>]*\bkindle:flow:([0-9A-Va-v]+)\?mime=text\/css[^>]*>/gi;
const keptRootAttributes = ['dir', 'lang', 'xml:lang', 'class'];

/** The value of attribute `name` in a start tag, or undefined. */
function attributeValue(tag: string, name: string): string | undefined {
  const m = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)'|([^\\s>]+))`, 'i').exec(tag);
  return m ? (m[1] ?? m[2] ?? m[3]) : undefined;
}

/**
 * A file's markup as a section: the style sheets its head links to (each flow once in the
 * book, `usedFlows` remembers them) as style elements, then its body's markup in an element
 * that keeps the direction, language and class of the file's html and body elements.
 */
export function kf8Section(
  markup: string,
  flowText: (index: number) => string | undefined,
  usedFlows: Set<number>,
): string {
  const body = bodyOpen.exec(markup);
  const head = body ? markup.slice(0, body.index) : '';
  let styles = '';
  for (const [, digits] of head.matchAll(styleLink)) {
    const index = parseInt(digits, 32);
    const css = usedFlows.has(index) ? undefined : flowText(index);
    if (css === undefined) continue;
    usedFlows.add(index);
    styles += `<style>${css.replace(/<\/style/gi, '<\\/style')}</style>`;
  }
  const html = htmlOpen.exec(head)?.[0] ?? '';
  const attributes = keptRootAttributes
    .map((name) => [name, attributeValue(body?.[0] ?? '', name) ?? attributeValue(html, name)] as const)
    .filter(([, value]) => value !== undefined)
    .map(([name, value]) => ` ${name}="${value!.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}"`)
    .join('');
  return `${styles}<div${attributes}>${bodyOf(markup)}</div>`;
}

/** A file's markup between its body tags (all of it when it has no body tag). */
export function bodyOf(markup: string): string {
  const open = bodyOpen.exec(markup);
  const from = open ? open.index + open[0].length : 0;
  const close = markup.lastIndexOf('</body>');
  return markup.slice(from, close >= from ? close : markup.length);
}

const kindlePos = /kindle:pos:fid:([0-9A-Va-v]+):off:([0-9A-Va-v]+)/g;

/** Links into the book ("kindle:pos:fid:…:off:…", base 32) as "filepos:" and the position. */
export function rewritePositions(markup: string, position: Kf8Text['position']): string {
  return markup.replace(kindlePos, (whole, fid: string, off: string) => {
    const at = position(parseInt(fid, 32), parseInt(off, 32));
    return at === undefined ? whole : `filepos:${at}`;
  });
}

/** Embedded resources ("kindle:embed:" and a base-32 number from 1, optionally "?mime=…"). */
export const kindleEmbedPattern = /kindle:embed:([0-9A-Va-v]+)(?:\?mime=[\w+./-]*)?/g;
