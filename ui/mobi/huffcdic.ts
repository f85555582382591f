// HUFF/CDIC decompression: a canonical Huffman code over a phrase dictionary.
import { readFields, readUintBE, type FieldLayout } from './fields';

const huffHeaderLayout: FieldLayout = [
  ['magic', 0, 4, 'string'],
  ['offset1', 8, 4, 'uint'],
  ['offset2', 12, 4, 'uint'],
];

const cdicHeaderLayout: FieldLayout = [
  ['magic', 0, 4, 'string'],
  ['length', 4, 4, 'uint'],
  ['numEntries', 8, 4, 'uint'],
  ['codeLength', 12, 4, 'uint'],
];

interface HuffHeader {
  magic: string;
  offset1: number;
  offset2: number;
}

interface CdicHeader {
  magic: string;
  length: number;
  numEntries: number;
  codeLength: number;
}

interface DictionaryEntry {
  bytes: Uint8Array;
  literal: boolean;
}

type RecordReader = (index: number) => Uint8Array;
export type Decompressor = (record: Uint8Array) => Uint8Array;

/** Upper bound of one decoded text record; real records decode to about 4 KiB. */
const MAX_DECODED_RECORD = 1 << 20;
/** Upper bound of all dictionary entries expanded for one book. */
const MAX_EXPANDED_DICTIONARY = 64 << 20;

/** The 32 bits from bit position `position` on, most significant first; bytes past the end read as 0. */
export function readBits32(bytes: Uint8Array, position: number): number {
  const byteIndex = Math.floor(position / 8);
  const shift = position % 8;
  let value = 0;
  // Five bytes cover 32 bits at any shift; kept as a float to avoid overflow.
  for (let k = 0; k < 5; k++) {
    const i = byteIndex + k;
    value = value * 256 + (i < bytes.length ? bytes[i] : 0);
  }
  return Math.floor(value / 2 ** (8 - shift)) % 2 ** 32;
}

function readUint32At(record: Uint8Array, offset: number): number {
  return readUintBE(record.subarray(offset, offset + 4));
}

function readDictionary(record: Uint8Array, header: CdicHeader, already: number, into: DictionaryEntry[]): void {
  if (header.codeLength >= 31) throw new Error('Invalid CDIC record');
  const count = Math.min(2 ** header.codeLength, header.numEntries - already);
  const data = record.subarray(header.length);
  for (let w = 0; w < count; w++) {
    const offset = readUintBE(data.subarray(2 * w, 2 * w + 2));
    const entryHeader = readUintBE(data.subarray(offset, offset + 2));
    const size = entryHeader & 0x7fff;
    into.push({
      bytes: data.subarray(offset + 2, offset + 2 + size),
      literal: (entryHeader & 0x8000) !== 0,
    });
  }
}

/** Growable output buffer of decoded bytes, bounded by `limit`. */
class Output {
  bytes = new Uint8Array(256);
  length = 0;

  append(chunk: Uint8Array, limit: number): void {
    const needed = this.length + chunk.length;
    if (needed > limit) throw new Error('HUFF/CDIC text decodes past its size limit');
    if (needed > this.bytes.length) {
      const grown = new Uint8Array(Math.max(needed, this.bytes.length * 2));
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    this.bytes.set(chunk, this.length);
    this.length = needed;
  }

  result(): Uint8Array {
    return this.bytes.slice(0, this.length);
  }
}

interface Frame {
  input: Uint8Array;
  position: number;
  output: Output;
  /** Dictionary index being expanded; -1 for the text record itself. */
  entry: number;
}

/**
 * Reads the HUFF record `huffcdic` and the CDIC records after it through
 * `loadRecord`, and returns the decoder of text records.
 */
export function makeHuffCdicDecompressor(
  mobiHeader: { huffcdic: number; numHuffcdic: number },
  loadRecord: RecordReader,
): Decompressor {
  const { huffcdic, numHuffcdic } = mobiHeader;
  const huff = loadRecord(huffcdic);
  const header = readFields<HuffHeader>(huff, huffHeaderLayout);
  if (header.magic !== 'HUFF') throw new Error('Invalid HUFF record');

  const table1 = new Array<[terminal: boolean, codeLength: number, maxCode: number]>(256);
  for (let b = 0; b < 256; b++) {
    const v = readUint32At(huff, header.offset1 + 4 * b);
    table1[b] = [(v & 0x80) !== 0, v & 0x1f, v >>> 8];
  }
  const minCodes = new Array<number>(33).fill(0);
  const maxCodes = new Array<number>(33).fill(0);
  for (let k = 1; k <= 32; k++) {
    minCodes[k] = readUint32At(huff, header.offset2 + 8 * (k - 1));
    maxCodes[k] = readUint32At(huff, header.offset2 + 8 * (k - 1) + 4);
  }

  const dictionary: DictionaryEntry[] = [];
  for (let r = 1; r < numHuffcdic; r++) {
    const cdic = loadRecord(huffcdic + r);
    const cdicHeader = readFields<CdicHeader>(cdic, cdicHeaderLayout);
    if (cdicHeader.magic !== 'CDIC') throw new Error('Invalid CDIC record');
    readDictionary(cdic, cdicHeader, dictionary.length, dictionary);
  }

  const expanding = new Uint8Array(dictionary.length);
  let expandedBytes = 0;
  const topBits = (w: number, length: number) => (length === 32 ? w : w >>> (32 - length));

  // Nested entries are expanded on an explicit stack, so deep nesting cannot
  // overflow the call stack; an entry met again while it expands is a cycle.
  function huffCdicDecode(record: Uint8Array): Uint8Array {
    const stack: Frame[] = [{ input: record, position: 0, output: new Output(), entry: -1 }];
    try {
      return decodeFrames(stack);
    } finally {
      for (const frame of stack) if (frame.entry >= 0) expanding[frame.entry] = 0;
    }
  }

  function decodeFrames(stack: Frame[]): Uint8Array {
    for (;;) {
      const frame = stack[stack.length - 1];
      const total = frame.input.length * 8;
      let pushed = false;
      while (frame.position < total) {
        const w = readBits32(frame.input, frame.position);
        let [terminal, length, max] = table1[w >>> 24];
        if (length === 0) throw new Error('Invalid HUFF record: code length 0');
        if (!terminal) {
          while (length <= 32 && topBits(w, length) < minCodes[length]) length++;
          if (length > 32) throw new Error('Invalid HUFF/CDIC code');
          max = maxCodes[length];
        }
        frame.position += length;
        if (frame.position > total) break;
        const index = max - topBits(w, length);
        const entry = dictionary[index];
        if (index < 0 || !entry) throw new Error('HUFF/CDIC code names no dictionary entry');
        if (entry.literal) {
          frame.output.append(entry.bytes, MAX_DECODED_RECORD);
          continue;
        }
        if (expanding[index]) throw new Error('HUFF/CDIC dictionary entry contains itself');
        expanding[index] = 1;
        stack.push({ input: entry.bytes, position: 0, output: new Output(), entry: index });
        pushed = true;
        break;
      }
      if (pushed) continue;
      stack.pop();
      const bytes = frame.output.result();
      if (frame.entry < 0) return bytes;
      expandedBytes += bytes.length;
      if (expandedBytes > MAX_EXPANDED_DICTIONARY) throw new Error('HUFF/CDIC dictionary expands past its size limit');
      dictionary[frame.entry] = { bytes, literal: true };
      expanding[frame.entry] = 0;
      stack[stack.length - 1].output.append(bytes, MAX_DECODED_RECORD);
    }
  }

  return huffCdicDecode;
}
