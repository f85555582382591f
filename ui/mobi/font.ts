// Decoding of FONT resource records (XOR obfuscation, zlib compression).
import { Unzlib } from 'fflate';
import { readFields, type FieldLayout } from './fields';

const fontHeaderLayout: FieldLayout = [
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

/** The most bytes one font may inflate to; deflate reaches about 1000:1, so a bound is needed. */
export const maxFontBytes = 32 * 1024 * 1024;
// Input is fed in slices so that no single step inflates more than about 1000 times this.
const inflateSlice = 1024;

// zlib inflate in one call, like unzlibSync, but failing once the output passes maxFontBytes.
function inflateFont(data: Uint8Array): Uint8Array {
  const parts: Uint8Array[] = [];
  let total = 0;
  const inflater = new Unzlib((chunk) => {
    total += chunk.length;
    parts.push(chunk);
  });
  for (let at = 0; at < data.length || at === 0; at += inflateSlice) {
    const end = Math.min(at + inflateSlice, data.length);
    inflater.push(data.subarray(at, end), end === data.length);
    if (total > maxFontBytes) throw new Error(`Font inflates past ${maxFontBytes} bytes`);
  }
  const out = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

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
      return inflateFont(data);
    } catch (err) {
      console.warn(err);
      console.warn('Failed to decompress font');
    }
  }
  return data;
}
