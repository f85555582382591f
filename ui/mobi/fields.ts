// Named field layouts and the one reader that applies them.

type FieldKind = 'string' | 'uint';

/** One field of a layout: name, byte offset, size in bytes, kind. */
export type Field = readonly [name: string, offset: number, size: number, kind: FieldKind];

export type FieldLayout = readonly Field[];

/** The value of a record-number or offset field that names nothing. */
export const NONE = 0xffffffff;

const utf8 = new TextDecoder('utf-8');

/**
 * Big-endian unsigned integer over the bytes present: 4 bytes a 32-bit value,
 * 2 bytes a 16-bit value, any other count the first byte alone.
 */
export function readUintBE(bytes: Uint8Array): number {
  switch (bytes.length) {
    case 0:
      throw new RangeError('Field lies past the end of its buffer');
    case 4:
      return ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
    case 2:
      return (bytes[0] << 8) | bytes[1];
    default:
      return bytes[0];
  }
}

/** UTF-8 text of the bytes; malformed bytes become U+FFFD, a leading BOM is dropped. */
export function readUtf8(bytes: Uint8Array): string {
  return utf8.decode(bytes);
}

/** Reads the layout's fields from `bytes`, in layout order. */
export function readFields<T = Record<string, string | number>>(bytes: Uint8Array, layout: FieldLayout): T {
  const out: Record<string, string | number> = {};
  for (const [name, offset, size, kind] of layout) {
    const slice = bytes.subarray(offset, offset + size);
    out[name] = kind === 'string' ? readUtf8(slice) : readUintBE(slice);
  }
  return out as T;
}

/** The parts one after another in one new array. */
export function concatBytes(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

const CHUNK = 0x2000;

/** The bytes as a string of one character per byte, for byte-position matching. */
export function byteString(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return text;
}
