// Byte-level MOBI files for tests: a PDB container around hand-made records.

export interface ExthEntry {
  type: number;
  data: Uint8Array | string | number;
}

export interface FirstRecordOptions {
  compression?: number;
  numTextRecords?: number;
  /** The text's length as the header claims it. */
  textLength?: number;
  encoding?: number;
  uid?: number;
  version?: number;
  title?: string;
  localeLanguage?: number;
  localeRegion?: number;
  resourceStart?: number;
  huffcdic?: number;
  numHuffcdic?: number;
  trailingFlags?: number;
  exth?: ExthEntry[];
  /** Raw EXTH block bytes, used in place of `exth`. */
  exthBlock?: Uint8Array;
  magic?: string;
}

const HEADER_LENGTH = 248; // MOBI header from offset 16: 16 + 248 = 264 bytes

export const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
export const utf8 = (text: string) => new TextEncoder().encode(text);

export function u32(value: number): Uint8Array {
  const b = new Uint8Array(4);
  new DataView(b.buffer).setUint32(0, value >>> 0);
  return b;
}

export function u16(value: number): Uint8Array {
  return Uint8Array.of((value >> 8) & 0xff, value & 0xff);
}

export function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function exthBlock(entries: ExthEntry[]): Uint8Array {
  const body = entries.map(({ type, data }) => {
    const bytes = typeof data === 'string' ? utf8(data) : typeof data === 'number' ? u32(data) : data;
    return concat(u32(type), u32(bytes.length + 8), bytes);
  });
  const all = concat(...body);
  return concat(ascii('EXTH'), u32(12 + all.length), u32(entries.length), all);
}

/** A first record: PalmDOC header, MOBI header, optional EXTH block, full title. */
export function firstRecord(o: FirstRecordOptions = {}): Uint8Array {
  const head = new Uint8Array(16 + HEADER_LENGTH);
  const view = new DataView(head.buffer);
  view.setUint16(0, o.compression ?? 1);
  view.setUint32(4, o.textLength ?? 0);
  view.setUint16(8, o.numTextRecords ?? 1);
  view.setUint16(10, 4096);
  head.set(ascii(o.magic ?? 'MOBI'), 16);
  view.setUint32(20, HEADER_LENGTH);
  view.setUint32(24, 2);
  view.setUint32(28, o.encoding ?? 65001);
  view.setUint32(32, o.uid ?? 1234);
  view.setUint32(36, o.version ?? 6);
  head[94] = o.localeRegion ?? 0;
  head[95] = o.localeLanguage ?? 9;
  view.setUint32(108, o.resourceStart ?? 0xffffffff);
  view.setUint32(112, o.huffcdic ?? 0);
  view.setUint32(116, o.numHuffcdic ?? 0);
  const exth = o.exthBlock ?? (o.exth ? exthBlock(o.exth) : undefined);
  view.setUint32(128, exth ? 0x50 : 0);
  view.setUint32(240, o.trailingFlags ?? 0);
  view.setUint32(244, 0xffffffff);
  const title = utf8(o.title ?? 'Full Title');
  const titleOffset = head.length + (exth?.length ?? 0);
  view.setUint32(84, titleOffset);
  view.setUint32(88, title.length);
  return concat(head, exth ?? new Uint8Array(0), title, new Uint8Array(4));
}

/** A PDB file holding the given records in order. */
export function pdbFile(records: Uint8Array[], name = 'test-book'): Uint8Array {
  const header = new Uint8Array(78);
  header.set(ascii(name).subarray(0, 31), 0);
  header.set(ascii('BOOKMOBI'), 60);
  header.set(u16(records.length), 76);
  const list = new Uint8Array(8 * records.length + 2);
  let offset = header.length + list.length;
  records.forEach((record, k) => {
    list.set(u32(offset), 8 * k);
    offset += record.length;
  });
  return concat(header, list, ...records);
}

/** An uncompressed single-part book of the given text records and resources. */
export function simpleBook(
  texts: (string | Uint8Array)[],
  o: FirstRecordOptions = {},
  resources: Uint8Array[] = [],
): Uint8Array {
  const records = texts.map((t) => (typeof t === 'string' ? utf8(t) : t));
  const first = firstRecord({
    numTextRecords: records.length,
    textLength: records.reduce((sum, record) => sum + record.length, 0),
    resourceStart: resources.length ? records.length + 1 : undefined,
    ...o,
  });
  return pdbFile([first, ...records, ...resources]);
}

export interface CdicEntry {
  bytes: Uint8Array;
  literal: boolean;
}

/** A HUFF record where every byte value is a terminal 8-bit code: byte b names entry 255 - b. */
export function huffRecord(
  table1: number[] = Array.from({ length: 256 }, () => (255 << 8) | 0x80 | 8),
  table2: [min: number, max: number][] = Array.from({ length: 32 }, () => [0, 0]),
): Uint8Array {
  const t1 = concat(...table1.map(u32));
  const t2 = concat(...table2.flatMap(([min, max]) => [u32(min), u32(max)]));
  return concat(ascii('HUFF'), u32(24), u32(16), u32(16 + t1.length), t1, t2);
}

export function cdicRecord(entries: CdicEntry[], numEntries = entries.length, codeLength = 8): Uint8Array {
  const offsets: number[] = [];
  const data: Uint8Array[] = [];
  let at = 2 * entries.length;
  for (const { bytes, literal } of entries) {
    offsets.push(at);
    data.push(u16((literal ? 0x8000 : 0) | bytes.length), bytes);
    at += 2 + bytes.length;
  }
  return concat(ascii('CDIC'), u32(16), u32(numEntries), u32(codeLength), ...offsets.map(u16), ...data);
}

/** Test-only encoder for `huffRecord()`'s code: one byte per dictionary index. */
export function huffEncode(indices: number[]): Uint8Array {
  return Uint8Array.from(indices, (i) => 255 - i);
}

/** A forward variable-width number: 7 bits a byte, the last byte marked by bit 7. */
export function varIntForward(value: number): Uint8Array {
  const bytes = [(value & 0x7f) | 0x80];
  for (let v = Math.floor(value / 128); v > 0; v = Math.floor(v / 128)) bytes.unshift(v & 0x7f);
  return Uint8Array.from(bytes);
}

export interface IndexEntrySpec {
  name: string;
  /** Tag number to its values; every entry lists the same tags with as many values. */
  tags: [tag: number, values: number[]][];
}

/**
 * An index as records: the main INDX record with its tag table, then INDX records of at most
 * `perRecord` entries each. Each tag has one bit of the single control byte and one group of values.
 */
export function indexRecords(entries: IndexEntrySpec[], perRecord = entries.length): Uint8Array[] {
  const tags = entries[0]?.tags ?? [];
  const tagx = concat(
    ascii('TAGX'),
    u32(12 + 4 * (tags.length + 1)),
    u32(1),
    ...tags.map(([tag, values], k) => Uint8Array.of(tag, values.length, 1 << k, 0)),
    Uint8Array.of(0, 0, 0, 1),
  );
  const indxHeader = (idxt: number, count: number) => {
    const head = new Uint8Array(192);
    const view = new DataView(head.buffer);
    head.set(ascii('INDX'));
    view.setUint32(4, head.length);
    view.setUint32(20, idxt);
    view.setUint32(24, count);
    return head;
  };
  const groups: IndexEntrySpec[][] = [];
  for (let at = 0; at < entries.length || groups.length === 0; at += Math.max(1, perRecord)) {
    groups.push(entries.slice(at, at + Math.max(1, perRecord)));
  }
  const main = concat(indxHeader(0, groups.length), tagx);
  const data = groups.map((group) => {
    const bodies = group.map(({ name, tags: values }) =>
      concat(
        Uint8Array.of(name.length),
        ascii(name),
        Uint8Array.of((1 << values.length) - 1),
        ...values.flatMap(([, v]) => v.map(varIntForward)),
      ),
    );
    const offsets: number[] = [];
    let at = 192;
    for (const body of bodies) {
      offsets.push(at);
      at += body.length;
    }
    return concat(indxHeader(at, group.length), ...bodies, ascii('IDXT'), ...offsets.map(u16));
  });
  return [main, ...data];
}

/** The file with the record list's offsets changed: `offset` gives record k's new one. */
export function withRecordOffsets(
  file: Uint8Array,
  offset: (k: number, offsets: readonly number[]) => number,
): Uint8Array {
  const out = file.slice();
  const view = new DataView(out.buffer);
  const count = view.getUint16(76);
  const offsets = Array.from({ length: count }, (_, k) => view.getUint32(78 + 8 * k));
  for (let k = 0; k < count; k++) view.setUint32(78 + 8 * k, offset(k, offsets));
  return out;
}

/** Text split into records of `size` bytes. */
export function textRecords(text: string, size = 4096): Uint8Array[] {
  const bytes = utf8(text);
  const records: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += size) records.push(bytes.subarray(at, at + size));
  return records;
}

/** A book made to cost a reader more than its size: its name, its bytes, and what it shows. */
export interface HostileMobiBook {
  trick: string;
  bytes: () => Uint8Array;
  /** Text that the book's start shows, or null when it is to fail to open. */
  firstText: string | null;
}

const hostileStart = (what: string) =>
  `<html><head><guide></guide></head><body><h1>${what}</h1><p>The first text of ${what}.</p>`;

/** A book of HUFF-compressed text records of 32 bytes that each decode to about 1 MiB. */
function huffBook(count: number): Uint8Array {
  // Entry 0: 32,000 bytes of text; each code byte of a record names it, 32 codes a record.
  const phrase = utf8('<p>' + 'x'.repeat(32_000 - 7) + '</p>');
  const records = Array.from({ length: count }, () => huffEncode(new Array(32).fill(0)));
  const first = firstRecord({
    compression: 17480,
    numTextRecords: count,
    textLength: count * 4096,
    huffcdic: count + 1,
    numHuffcdic: 2,
  });
  return pdbFile([first, ...records, huffRecord(), cdicRecord([{ bytes: phrase, literal: true }])]);
}

/** The hostile books, one trick each. */
export const hostileMobiBooks: HostileMobiBook[] = [
  {
    trick: '300,000 page breaks',
    bytes: () =>
      simpleBook(
        textRecords(hostileStart('many breaks') + '<mbp:pagebreak/>'.repeat(300_000) + '<p>End.</p></body></html>'),
      ),
    firstText: 'The first text of many breaks.',
  },
  {
    trick: '4,000 text records at one offset',
    bytes: () => {
      const records = textRecords(
        hostileStart('one offset') + '<p>More text.</p>'.repeat(60_000) + '</body></html>',
        256,
      );
      const book = simpleBook(records.concat(Array.from({ length: 4000 - records.length }, () => utf8('<p>x</p>'))));
      return withRecordOffsets(book, (k, offsets) => (k >= 1 && k <= 4000 ? offsets[1] : offsets[k]));
    },
    firstText: 'The first text of one offset.',
  },
  {
    trick: '4,000 text records over the same bytes',
    bytes: () => {
      const text = utf8(hostileStart('overlaps') + '<p>Overlapping text.</p>'.repeat(40_000));
      const records = [text, ...Array.from({ length: 3999 }, () => new Uint8Array(0))];
      // Every other record starts again at the first one, and so spans its bytes.
      return withRecordOffsets(simpleBook(records), (k, offsets) =>
        k >= 1 && k <= 4000 ? offsets[k % 2 === 1 ? 1 : 2] : offsets[k],
      );
    },
    firstText: 'The first text of overlaps.',
  },
  {
    trick: 'an entity bomb in the table of contents',
    bytes: () => {
      const head = (at: number) =>
        `<html><head><guide><reference type="toc" title="Contents" filepos=${String(at).padStart(10, '0')} /></guide></head>` +
        '<body><h1>Bomb</h1><p>The first text of the bomb.</p>';
      const at = utf8(head(0)).length;
      const levels = Array.from({ length: 9 }, (_, k) => `<!ENTITY lol${k + 1} "${`&lol${k};`.repeat(10)}">`).join('');
      const toc = `<!DOCTYPE lolz [<!ENTITY lol0 "lol">${levels}]><p><a filepos=0>&lol9;</a></p>`;
      return simpleBook([head(at) + '<mbp:pagebreak/>' + toc + '</body></html>']);
    },
    firstText: null,
  },
  {
    trick: 'references to nothing and unknown elements',
    bytes: () =>
      simpleBook([
        hostileStart('bad references') +
          '<p>Before <img recindex="00099"> after.</p><p><a filepos=0999999999>A place past the end</a></p>' +
          '<dialog open>A dialog</dialog><search>A search</search><p popover>A popover</p><mbp:pagebreak/><p>Last section.</p></body></html>',
      ]),
    firstText: 'The first text of bad references.',
  },
  {
    trick: 'HUFF records of 1 MiB each',
    bytes: () => huffBook(4000),
    firstText: null,
  },
];
