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
 * An index as two records: the main INDX record with its tag table, then one INDX record of
 * entries. Each tag has one bit of the single control byte and one group of values.
 */
export function indexRecords(entries: IndexEntrySpec[]): [Uint8Array, Uint8Array] {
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
  const main = concat(indxHeader(0, 1), tagx);
  const bodies = entries.map(({ name, tags: values }) =>
    concat(Uint8Array.of(name.length), ascii(name), Uint8Array.of((1 << values.length) - 1), ...values.flatMap(([, v]) => v.map(varIntForward))),
  );
  const offsets: number[] = [];
  let at = 192;
  for (const body of bodies) {
    offsets.push(at);
    at += body.length;
  }
  const data = concat(indxHeader(at, entries.length), ...bodies, ascii('IDXT'), ...offsets.map(u16));
  return [main, data];
}
