// Record-level reader of a MOBI file held whole in memory.
import { NONE, concatBytes, readFields, readUintBE, readUtf8 } from './fields';
import { decodeFontRecord } from './font';
import {
  kf8HeaderLayout,
  mobiHeaderLayout,
  palmDocHeaderLayout,
  parseExth,
  pdbHeaderLayout,
  type Exth,
  type Kf8Header,
  type MobiHeader,
  type PalmDocHeader,
  type PdbHeader,
} from './headers';
import { makeHuffCdicDecompressor, type Decompressor } from './huffcdic';
import { languageFromLocale } from './language';
import { sniffMimeType } from './mime';
import { palmDocDecompress, palmDocDecompressAll, textLimitMessage } from './palmdoc';
import { decoderForEncoding, unescapeEntities, type TextDecoderLike } from './text';
import { makeTrailingEntryRemover, type TrailingEntryRemover } from './trailing';

/** A byte array is copied; an ArrayBuffer is taken over as it is, its giver done with it. */
export type MobiInput = Uint8Array | ArrayBuffer | Blob;

/** A new buffer holding exactly the bytes the array covers. */
export function copyToArrayBuffer(bytes: Uint8Array): ArrayBuffer {
  const buffer = new ArrayBuffer(bytes.byteLength);
  new Uint8Array(buffer).set(bytes);
  return buffer;
}

/** The whole book as one byte buffer. */
export async function readInputBytes(input: MobiInput): Promise<ArrayBuffer> {
  if (input instanceof Uint8Array) return copyToArrayBuffer(input);
  if (input instanceof ArrayBuffer) return input;
  return input.arrayBuffer();
}

/** The input's name, or "" when it has none. */
export function fileNameOf(input: MobiInput): string {
  const name = (input as { name?: unknown }).name;
  return typeof name === 'string' ? name : '';
}

interface ResourceRecord {
  type: string;
  raw: Uint8Array;
}

export interface MobiMetadata {
  identifier: string;
  title: string;
  author: string[];
  publisher: string;
  language: string;
  published: string;
  description: string;
  subject: string[];
  rights: string;
  contributor: string[];
}

interface PartHeaders {
  palmdocHeader: PalmDocHeader;
  mobiHeader: MobiHeader;
  kf8Header?: Kf8Header;
  exth?: Exth;
  isKf8: boolean;
}

const EXTH_FLAG = 0x40;
/** The most text a book decodes to: far above any real book's, far below what codecs can make. */
const maxBookText = 128 << 20;
const pauseBytes = 4 << 20;

export class MobiFile {
  readonly fileArrayBuffer: ArrayBuffer;
  private readonly bytes: Uint8Array;
  recordsOffset: [start: number, end: number][] = [];
  recordsMagic: string[] = [];
  start = 0;
  /** First record of a combined file's KF8 part, when it has a readable one. */
  kf8Boundary?: number;
  pdbHeader!: PdbHeader;
  palmdocHeader!: PalmDocHeader;
  mobiHeader!: MobiHeader;
  kf8Header?: Kf8Header;
  exth?: Exth;
  isKf8 = false;
  resourceStart = 0;
  decoder!: TextDecoderLike;
  encoder = new TextEncoder();
  removeTrailingEntries!: TrailingEntryRemover;
  decompress!: Decompressor;
  /** Where each text record's part of the book text ends, once `loadText` has run. */
  private textEnds?: readonly number[];

  constructor(fileArrayBuffer: ArrayBuffer) {
    this.fileArrayBuffer = fileArrayBuffer;
    this.bytes = new Uint8Array(fileArrayBuffer);
    this.parsePdbHeader();
    this.adopt(this.parseFirstRecord(this.recordAt(0)));
    this.resourceStart = this.mobiHeader.resourceStart;
    if (!this.isKf8 && this.exth) {
      const boundary = this.exth.boundary ?? NONE;
      if (boundary < NONE) {
        try {
          const part = this.parseFirstRecord(this.recordAt(boundary));
          this.kf8Boundary = boundary;
          // A combined file reads its MOBI 6 part, whose text the page-break
          // assembly handles; the KF8 part serves only when that part is empty.
          if (this.palmdocHeader.numTextRecords === 0) {
            this.adopt(part);
            this.resourceStart = part.mobiHeader.resourceStart;
            this.start = boundary;
            this.isKf8 = true;
          }
        } catch {
          // A broken KF8 part leaves the first part in use.
        }
      }
    }
    this.setup();
  }

  parsePdbHeader(): void {
    const header = readFields<PdbHeader>(this.bytes.subarray(0, 78), pdbHeaderLayout);
    const nul = header.name.indexOf('\0');
    if (nul >= 0) header.name = header.name.slice(0, nul);
    this.pdbHeader = header;
    // An offset before the one of the record before it starts where that one starts: no two
    // records share a byte, so reading every record reads no byte of the file twice.
    const starts: number[] = [];
    for (let k = 0; k < header.numRecords; k++) {
      const entry = 78 + 8 * k;
      const start = readUintBE(this.bytes.subarray(entry, entry + 4));
      starts.push(k > 0 ? Math.max(start, starts[k - 1]) : start);
    }
    const size = this.bytes.length;
    this.recordsOffset = starts.map((start, k) => [start, k + 1 < starts.length ? starts[k + 1] : size]);
    this.recordsMagic = this.recordsOffset.map(([start]) => readUtf8(this.bytes.subarray(start, start + 4)));
  }

  parseFirstRecord(record: Uint8Array): PartHeaders {
    const palmdocHeader = readFields<PalmDocHeader>(record.subarray(0, 16), palmDocHeaderLayout);
    const mobiHeader = readFields<MobiHeader>(record, mobiHeaderLayout);
    if (mobiHeader.magic !== 'MOBI') throw new Error('Missing MOBI header');
    mobiHeader.title = readUtf8(
      record.subarray(mobiHeader.titleOffset, mobiHeader.titleOffset + mobiHeader.titleLength),
    );
    mobiHeader.language = languageFromLocale(mobiHeader.localeLanguage, mobiHeader.localeRegion);
    const isKf8 = mobiHeader.version >= 8;
    const kf8Header = isKf8 ? readFields<Kf8Header>(record, kf8HeaderLayout) : undefined;
    const exth =
      mobiHeader.exthFlag & EXTH_FLAG
        ? parseExth(record.subarray(16 + mobiHeader.length), mobiHeader.encoding)
        : undefined;
    return { palmdocHeader, mobiHeader, kf8Header, exth, isKf8 };
  }

  setup(): void {
    this.decoder = decoderForEncoding(this.mobiHeader.encoding);
    this.encoder = new TextEncoder();
    switch (this.palmdocHeader.compression) {
      case 1:
        this.decompress = (bytes) => bytes;
        break;
      case 2:
        this.decompress = palmDocDecompress;
        break;
      case 17480:
        this.decompress = makeHuffCdicDecompressor(this.mobiHeader, (index) => this.loadRecord(index));
        break;
      default:
        throw new Error('Unsupported compression');
    }
    this.removeTrailingEntries = makeTrailingEntryRemover(this.mobiHeader.trailingFlags);
  }

  /** Bytes of record `start` + index, as an independent copy. */
  loadRecord(index: number): Uint8Array {
    return this.recordAt(this.start + index).slice();
  }

  /** Whether record `start` + index is in the file's record list. */
  hasRecord(index: number): boolean {
    const at = this.start + index;
    return Number.isInteger(at) && at >= 0 && at < this.recordsOffset.length;
  }

  /** The bytes of resource `index` (from 0) as they stand in the file, not copied; empty for none. */
  resourceView(index: number): Uint8Array {
    return this.hasRecord(this.resourceStart + index)
      ? this.recordAt(this.start + this.resourceStart + index)
      : new Uint8Array(0);
  }

  loadMagic(index: number): string | undefined {
    return this.recordsMagic[this.start + index];
  }

  /** Text record `index` (from 0), trailing entries removed and decompressed. */
  loadTextBuffer(index: number): Uint8Array {
    const record = this.recordAt(this.start + index + 1);
    return this.decompress(this.removeTrailingEntries(record));
  }

  /**
   * The book text: every text record as `loadTextBuffer` gives it, concatenated. PalmDOC text
   * is decompressed straight into one array, sized by the header's text length; other text is
   * decoded record by record, with `pause` awaited after each `pauseBytes` of it.
   */
  async loadText(pause: () => Promise<void> = async () => {}): Promise<Uint8Array> {
    const { compression, numTextRecords: count, textLength } = this.palmdocHeader;
    const ends: number[] = [];
    this.textEnds = ends;
    if (compression === 2) {
      const records: Uint8Array[] = [];
      for (let k = 0; k < count; k++) records.push(this.removeTrailingEntries(this.recordAt(this.start + k + 1)));
      return palmDocDecompressAll(records, textLength, maxBookText, ends);
    }
    // Text far past the header's claim is no book's: refused once it passes twice the claim.
    const limit = Math.min(maxBookText, 2 * textLength + (1 << 20));
    const records: Uint8Array[] = [];
    let size = 0;
    let paused = 0;
    for (let k = 0; k < count; k++) {
      records.push(this.loadTextBuffer(k));
      size += records[k].length;
      ends.push(size);
      if (size > limit) throw new Error(textLimitMessage);
      if (size - paused >= pauseBytes) {
        paused = size;
        await pause();
      }
    }
    return concatBytes(records);
  }

  /**
   * Bytes `start` to `end` of the book text that `loadText` gave, decompressed again from the
   * text records that hold them: the text need not be kept besides the file.
   */
  textRange(start: number, end: number): Uint8Array {
    const ends = this.textEnds;
    if (!ends) throw new Error('MOBI text is not loaded');
    // The first record that ends past `start`.
    let low = 0;
    let high = ends.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (ends[mid] <= start) low = mid + 1;
      else high = mid;
    }
    const parts: Uint8Array[] = [];
    let from = low > 0 ? ends[low - 1] : 0;
    for (let k = low; k < ends.length && from < end; k++) {
      parts.push(this.loadTextBuffer(k).subarray(Math.max(start - from, 0), Math.min(end, ends[k]) - from));
      from = ends[k];
    }
    return parts.length === 1 ? parts[0] : concatBytes(parts);
  }

  loadResource(index: number): ResourceRecord {
    const record = this.loadRecord(this.resourceStart + index);
    const magic = readUtf8(record.subarray(0, 4));
    let raw = record;
    if (magic === 'FONT') raw = decodeFontRecord(record);
    else if (magic === 'VIDE' || magic === 'AUDI') raw = record.subarray(12);
    return { type: sniffMimeType(raw), raw };
  }

  getCoverImage(): ResourceRecord | undefined {
    if (!this.exth) return undefined;
    const { coverOffset, thumbnailOffset } = this.exth;
    const offset =
      coverOffset !== undefined && coverOffset < NONE
        ? coverOffset
        : thumbnailOffset !== undefined && thumbnailOffset < NONE
          ? thumbnailOffset
          : undefined;
    return offset === undefined ? undefined : this.loadResource(offset);
  }

  getMetadata(): MobiMetadata {
    const exth = this.exth ?? {};
    return {
      identifier: String(this.mobiHeader.uid),
      title: exth.title ? exth.title : this.mobiHeader.title,
      author: (exth.creator ?? []).map(unescapeEntities),
      publisher: exth.publisher ?? '',
      language: exth.language?.[0] ?? this.mobiHeader.language,
      published: exth.date ?? '',
      description: exth.description ?? '',
      subject: (exth.subject ?? []).map(unescapeEntities),
      rights: exth.rights ?? '',
      contributor: exth.contributor ? [...exth.contributor] : [],
    };
  }

  decode(bytes: Uint8Array): string {
    return this.decoder.decode(bytes);
  }

  encode(text: string): Uint8Array {
    return this.encoder.encode(text);
  }

  private adopt(part: PartHeaders): void {
    this.palmdocHeader = part.palmdocHeader;
    this.mobiHeader = part.mobiHeader;
    this.kf8Header = part.kf8Header;
    this.exth = part.exth;
    this.isKf8 = part.isKf8;
  }

  /** A view of record `index` counted from the file's first record, clamped to the file. */
  private recordAt(index: number): Uint8Array {
    const span = Number.isInteger(index) && index >= 0 ? this.recordsOffset[index] : undefined;
    if (!span) throw new Error(`Missing record ${index}`);
    const size = this.bytes.length;
    const begin = Math.min(span[0], size);
    const end = Math.min(span[1], size);
    return this.bytes.subarray(begin, Math.max(begin, end));
  }
}
