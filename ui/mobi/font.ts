// Decoding of FONT resource records (XOR obfuscation, zlib compression).
import { unzlibSync } from 'fflate';
import { readFields, type FieldLayout } from './fields';

export const fontHeaderLayout: FieldLayout = [
  ['flags', 8, 4, 'uint'],
  ['dataStart', 12, 4, 'uint'],
  ['keyLength', 16, 4, 'uint'],
  ['keyStart', 20, 4, 'uint'],
];

interface FontHeader {
  flags: number;
  dataStart: number;
  keyLength: number;
  keyStart: number;
}

const FLAG_ZLIB = 1;
const FLAG_XOR = 2;

/** The font bytes of one FONT record. */
export function decodeFontRecord(record: Uint8Array): Uint8Array {
  const { flags, dataStart, keyLength, keyStart } = readFields<FontHeader>(record, fontHeaderLayout);
  const data = record.slice(dataStart);
  if (flags & FLAG_XOR) {
    const key = record.subarray(keyStart, keyStart + keyLength);
    if (key.length > 0) {
      const span = Math.min(keyLength === 16 ? 1024 : 1040, data.length);
      for (let k = 0; k < span; k++) data[k] ^= key[k % key.length];
    }
  }
  if (flags & FLAG_ZLIB) {
    try {
      return unzlibSync(data);
    } catch (err) {
      console.warn(err);
      console.warn('Failed to decompress font');
    }
  }
  return data;
}
