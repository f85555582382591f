// Field layouts of the PDB, PalmDOC, MOBI, KF8 and EXTH headers, and the EXTH reader.
import { readFields, readUintBE, type FieldLayout } from './fields';
import { decoderForEncoding } from './text';

export const pdbHeaderLayout: FieldLayout = [
  ['name', 0, 32, 'string'],
  ['type', 60, 4, 'string'],
  ['creator', 64, 4, 'string'],
  ['numRecords', 76, 2, 'uint'],
];

export const palmDocHeaderLayout: FieldLayout = [
  ['compression', 0, 2, 'uint'],
  ['textLength', 4, 4, 'uint'],
  ['numTextRecords', 8, 2, 'uint'],
  ['recordSize', 10, 2, 'uint'],
  ['encryption', 12, 2, 'uint'],
];

export const mobiHeaderLayout: FieldLayout = [
  ['magic', 16, 4, 'string'],
  ['length', 20, 4, 'uint'],
  ['type', 24, 4, 'uint'],
  ['encoding', 28, 4, 'uint'],
  ['uid', 32, 4, 'uint'],
  ['version', 36, 4, 'uint'],
  ['titleOffset', 84, 4, 'uint'],
  ['titleLength', 88, 4, 'uint'],
  ['localeRegion', 94, 1, 'uint'],
  ['localeLanguage', 95, 1, 'uint'],
  ['resourceStart', 108, 4, 'uint'],
  ['huffcdic', 112, 4, 'uint'],
  ['numHuffcdic', 116, 4, 'uint'],
  ['exthFlag', 128, 4, 'uint'],
  ['trailingFlags', 240, 4, 'uint'],
  ['indx', 244, 4, 'uint'],
];

export const kf8HeaderLayout: FieldLayout = [
  ['resourceStart', 108, 4, 'uint'],
  ['fdst', 192, 4, 'uint'],
  ['numFdst', 196, 4, 'uint'],
  ['frag', 248, 4, 'uint'],
  ['skel', 252, 4, 'uint'],
  ['guide', 260, 4, 'uint'],
];

const exthHeaderLayout: FieldLayout = [
  ['magic', 0, 4, 'string'],
  ['length', 4, 4, 'uint'],
  ['count', 8, 4, 'uint'],
];

export interface PdbHeader {
  name: string;
  type: string;
  creator: string;
  numRecords: number;
}

export interface PalmDocHeader {
  compression: number;
  /** The uncompressed text's length in bytes, as the file claims it. */
  textLength: number;
  numTextRecords: number;
  recordSize: number;
  encryption: number;
}

export interface MobiHeader {
  magic: string;
  length: number;
  type: number;
  encoding: number;
  uid: number;
  version: number;
  titleOffset: number;
  titleLength: number;
  localeRegion: number;
  localeLanguage: number;
  resourceStart: number;
  huffcdic: number;
  numHuffcdic: number;
  exthFlag: number;
  trailingFlags: number;
  indx: number;
  title: string;
  language: string;
}

export interface Kf8Header {
  resourceStart: number;
  fdst: number;
  numFdst: number;
  frag: number;
  skel: number;
  guide: number;
}

interface ExthHeader {
  magic: string;
  length: number;
  count: number;
}

type ExthKind = 'string' | 'uint';

/** EXTH entry type to name, kind and whether the tag repeats. */
const exthTagTable: Readonly<Record<number, readonly [name: string, kind: ExthKind, repeats: boolean]>> = {
  100: ['creator', 'string', true],
  101: ['publisher', 'string', false],
  103: ['description', 'string', false],
  104: ['isbn', 'string', false],
  105: ['subject', 'string', true],
  106: ['date', 'string', false],
  108: ['contributor', 'string', true],
  109: ['rights', 'string', false],
  110: ['subjectCode', 'string', true],
  112: ['source', 'string', true],
  113: ['asin', 'string', false],
  121: ['boundary', 'uint', false],
  122: ['fixedLayout', 'string', false],
  125: ['numResources', 'uint', false],
  126: ['originalResolution', 'string', false],
  127: ['zeroGutter', 'string', false],
  128: ['zeroMargin', 'string', false],
  129: ['coverURI', 'string', false],
  132: ['regionMagnification', 'string', false],
  201: ['coverOffset', 'uint', false],
  202: ['thumbnailOffset', 'uint', false],
  503: ['title', 'string', false],
  524: ['language', 'string', true],
  527: ['pageProgressionDirection', 'string', false],
};

export interface Exth {
  creator?: string[];
  publisher?: string;
  description?: string;
  isbn?: string;
  subject?: string[];
  date?: string;
  contributor?: string[];
  rights?: string;
  subjectCode?: string[];
  source?: string[];
  asin?: string;
  boundary?: number;
  fixedLayout?: string;
  numResources?: number;
  originalResolution?: string;
  zeroGutter?: string;
  zeroMargin?: string;
  coverURI?: string;
  regionMagnification?: string;
  coverOffset?: number;
  thumbnailOffset?: number;
  title?: string;
  language?: string[];
  pageProgressionDirection?: string;
}

/**
 * Reads the EXTH block's entries. `count` bounds the walk; an entry of size 0
 * would be read again in place for every remaining count, so the walk ends
 * after reading it once.
 */
export function parseExth(block: Uint8Array, encoding: number): Exth {
  const header = readFields<ExthHeader>(block, exthHeaderLayout);
  if (header.magic !== 'EXTH') throw new Error('Invalid EXTH header');
  const decoder = decoderForEncoding(encoding);
  const values: Record<string, string | number | string[]> = {};
  let position = 12;
  for (let n = 0; n < header.count; n++) {
    const type = readUintBE(block.subarray(position, position + 4));
    const size = readUintBE(block.subarray(position + 4, position + 8));
    const tag = Object.hasOwn(exthTagTable, type) ? exthTagTable[type] : undefined;
    if (tag) {
      const [name, kind, repeats] = tag;
      const data = block.subarray(position + 8, position + size);
      const value = kind === 'uint' ? readUintBE(data) : decoder.decode(data);
      if (repeats) {
        const list = (values[name] ??= []) as string[];
        list.push(value as string);
      } else {
        values[name] = value;
      }
    }
    if (size === 0) break;
    position += size;
  }
  return values as Exth;
}
