// PalmDOC (LZ77-style) decompression of text records.

/** No input byte yields more than five output bytes. */
const maxExpansion = 5;

export const textLimitMessage = 'MOBI text decodes past its size limit';

/**
 * Decompresses one record into `out` from `at` on, which must leave room for five bytes per
 * input byte; gives the end of what it wrote. A copy reaches back only within this record.
 */
function palmDocDecompressInto(input: Uint8Array, out: Uint8Array, at: number): number {
  let o = at;
  let i = 0;
  while (i < input.length) {
    const c = input[i++];
    if (c === 0x00 || (c >= 0x09 && c <= 0x7f)) {
      out[o++] = c;
    } else if (c <= 0x08) {
      const end = Math.min(i + c, input.length);
      while (i < end) out[o++] = input[i++];
    } else if (c <= 0xbf) {
      const next = i < input.length ? input[i++] : 0;
      const x = (c << 8) | next;
      const distance = (x & 0x3fff) >> 3;
      const length = (x & 7) + 3;
      for (let k = 0; k < length; k++) {
        out[o] = distance === 0 || distance > o - at ? 0 : out[o - distance];
        o++;
      }
    } else {
      out[o++] = 0x20;
      out[o++] = c ^ 0x80;
    }
  }
  return o;
}

/** Decompresses one record; every byte sequence has a result. */
export function palmDocDecompress(input: Uint8Array): Uint8Array {
  const out = new Uint8Array(input.length * maxExpansion);
  return out.slice(0, palmDocDecompressInto(input, out, 0));
}

/**
 * The records decompressed one after another into one array of the text's own size, as
 * `palmDocDecompress` of each concatenated, without a buffer per record where `sizeHint` (a
 * header's claim of the total, so only a first guess) is right. Fails once the text passes `limit`.
 * Where each record's part of the text ends is pushed onto `ends`.
 */
export function palmDocDecompressAll(
  records: readonly Uint8Array[],
  sizeHint: number,
  limit = Infinity,
  ends: number[] = [],
): Uint8Array {
  const bound = records.reduce((n, record) => n + record.length * maxExpansion, 0);
  let out = new Uint8Array(Math.min(Math.max(sizeHint, 0), bound));
  let at = 0;
  for (const record of records) {
    if (at + record.length * maxExpansion <= out.length) {
      at = palmDocDecompressInto(record, out, at);
      ends.push(at);
      continue;
    }
    // Too little room for the worst case, as for the last records of a right claim: this record
    // alone, and only the room it takes.
    const text = palmDocDecompress(record);
    if (at + text.length > limit) throw new Error(textLimitMessage);
    if (at + text.length > out.length) {
      const grown = new Uint8Array(Math.min(bound, Math.max(at + text.length, out.length * 2)));
      grown.set(out.subarray(0, at));
      out = grown;
    }
    out.set(text, at);
    at += text.length;
    ends.push(at);
  }
  if (at > limit) throw new Error(textLimitMessage);
  return at === out.length ? out : out.slice(0, at);
}
