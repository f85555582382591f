// Index tables (INDX records with a TAGX tag table and CNCX string records).
import { byteString, readFields, readUintBE, type FieldLayout } from './fields';

const indxHeaderLayout: FieldLayout = [
  ['magic', 0, 4, 'string'],
  ['length', 4, 4, 'uint'],
  ['type', 8, 4, 'uint'],
  ['idxt', 20, 4, 'uint'],
  ['count', 24, 4, 'uint'],
  ['encoding', 28, 4, 'uint'],
  ['total', 36, 4, 'uint'],
  ['numCncx', 52, 4, 'uint'],
];

const tagxHeaderLayout: FieldLayout = [
  ['magic', 0, 4, 'string'],
  ['length', 4, 4, 'uint'],
  ['controlBytes', 8, 4, 'uint'],
];

interface IndxHeader {
  magic: string;
  length: number;
  type: number;
  idxt: number;
  count: number;
  encoding: number;
  total: number;
  numCncx: number;
}

interface TagxHeader {
  magic: string;
  length: number;
  controlBytes: number;
}

/** One row of the tag table: tag number, values per entry, mask in its control byte, end of a control byte. */
type TagDefinition = readonly [tag: number, valuesPerEntry: number, mask: number, endFlag: number];

interface IndexEntry {
  /** The entry's name, one character per byte. */
  name: string;
  /** Tag number to its values. */
  tags: Map<number, number[]>;
}

interface IndexTable {
  entries: IndexEntry[];
  /** The string that a CNCX offset names. */
  cncx: (offset: number) => string;
}

type RecordReader = (index: number) => Uint8Array;

function readIndxHeader(record: Uint8Array): IndxHeader {
  const header = readFields<IndxHeader>(record, indxHeaderLayout);
  if (header.magic !== 'INDX') throw new Error('Invalid INDX record');
  return header;
}

/** A forward variable-width number: 7 bits a byte, the byte with bit 7 set ends it. */
function readVarIntForward(bytes: Uint8Array, at: number): [value: number, length: number] {
  let value = 0;
  for (let k = at; k < bytes.length && k < at + 4; k++) {
    value = value * 128 + (bytes[k] & 0x7f);
    if (bytes[k] & 0x80) return [value, k - at + 1];
  }
  throw new Error('Invalid INDX entry');
}

function lowestBit(mask: number): number {
  let shift = 0;
  while (shift < 8 && !(mask & (1 << shift))) shift++;
  return shift;
}

function countBits(value: number): number {
  let count = 0;
  for (let v = value; v; v >>= 1) count += v & 1;
  return count;
}

function readTagTable(record: Uint8Array, at: number): { controlBytes: number; tags: TagDefinition[] } {
  const section = record.subarray(at);
  const header = readFields<TagxHeader>(section, tagxHeaderLayout);
  if (header.magic !== 'TAGX') throw new Error('Invalid TAGX section');
  const tags: TagDefinition[] = [];
  for (let k = 12; k + 4 <= Math.min(header.length, section.length); k += 4) {
    tags.push([section[k], section[k + 1], section[k + 2], section[k + 3]]);
  }
  return { controlBytes: header.controlBytes, tags };
}

/**
 * The tag values of one entry. Each tag's mask picks its bits from its control byte: a value
 * equal to a mask of several bits means a byte count follows as a number; otherwise the bits
 * count the tag's groups of values.
 */
export function readEntryTags(
  entry: Uint8Array,
  at: number,
  controlBytes: number,
  definitions: readonly TagDefinition[],
): Map<number, number[]> {
  const control = entry.subarray(at, at + controlBytes);
  let position = at + controlBytes;
  const wanted: { tag: number; count?: number; byteCount?: number; perEntry: number }[] = [];
  let controlIndex = 0;
  for (const [tag, perEntry, mask, endFlag] of definitions) {
    if (endFlag === 1) {
      controlIndex++;
      continue;
    }
    const value = (control[controlIndex] ?? 0) & mask;
    if (value === 0) continue;
    if (value === mask && countBits(mask) > 1) {
      const [byteCount, length] = readVarIntForward(entry, position);
      position += length;
      wanted.push({ tag, byteCount, perEntry });
    } else {
      wanted.push({ tag, count: value >> lowestBit(mask), perEntry });
    }
  }
  const tags = new Map<number, number[]>();
  for (const { tag, count, byteCount, perEntry } of wanted) {
    const values: number[] = [];
    if (count !== undefined) {
      for (let k = 0; k < count * perEntry; k++) {
        const [value, length] = readVarIntForward(entry, position);
        values.push(value);
        position += length;
      }
    } else {
      const end = position + (byteCount ?? 0);
      while (position < end) {
        const [value, length] = readVarIntForward(entry, position);
        values.push(value);
        position += length;
      }
    }
    tags.set(tag, values);
  }
  return tags;
}

/**
 * Reads the index whose main INDX record is `first`: the tag table there, the entries of the
 * INDX records after it, and the CNCX string records after those.
 */
export function readIndexTable(
  loadRecord: RecordReader,
  first: number,
  decode: (bytes: Uint8Array) => string,
): IndexTable {
  const main = loadRecord(first);
  const header = readIndxHeader(main);
  const { controlBytes, tags: definitions } = readTagTable(main, header.length);
  const entries: IndexEntry[] = [];
  for (let r = 0; r < header.count; r++) {
    const record = loadRecord(first + 1 + r);
    const recordHeader = readIndxHeader(record);
    const idxt = recordHeader.idxt;
    if (byteString(record.subarray(idxt, idxt + 4)) !== 'IDXT') throw new Error('Invalid INDX record');
    const offsets: number[] = [];
    for (let k = 0; k < recordHeader.count; k++) {
      offsets.push(readUintBE(record.subarray(idxt + 4 + 2 * k, idxt + 6 + 2 * k)));
    }
    offsets.forEach((offset, k) => {
      const entry = record.subarray(offset, k + 1 < offsets.length ? offsets[k + 1] : idxt);
      const nameLength = entry[0] ?? 0;
      const name = byteString(entry.subarray(1, 1 + nameLength));
      entries.push({ name, tags: readEntryTags(entry, 1 + nameLength, controlBytes, definitions) });
    });
  }
  const cncxRecords: Uint8Array[] = [];
  for (let c = 0; c < header.numCncx; c++) cncxRecords.push(loadRecord(first + 1 + header.count + c));
  const cncx = (offset: number): string => {
    const record = cncxRecords[Math.floor(offset / 0x10000)];
    if (!record) return '';
    const at = offset % 0x10000;
    const [length, size] = readVarIntForward(record, at);
    return decode(record.subarray(at + size, at + size + length));
  };
  return { entries, cncx };
}
