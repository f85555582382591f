// PalmDOC (LZ77-style) decompression of text records.

/** No input byte yields more than five output bytes. */
const maxExpansion = 5;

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
 * The records decompressed one after another into one array, as `palmDocDecompress` of each
 * concatenated, without a buffer per record. `sizeHint` is the expected total (a header's
 * claim, so only a first guess).
 */
export function palmDocDecompressAll(records: readonly Uint8Array[], sizeHint: number): Uint8Array {
  const bound = records.reduce((n, record) => n + record.length * maxExpansion, 0);
  let out = new Uint8Array(Math.min(Math.max(sizeHint, 0), bound));
  let at = 0;
  for (const record of records) {
    const need = at + record.length * maxExpansion;
    if (need > out.length) {
      const grown = new Uint8Array(Math.min(bound, Math.max(need, out.length * 2)));
      grown.set(out.subarray(0, at));
      out = grown;
    }
    at = palmDocDecompressInto(record, out, at);
  }
  return out.subarray(0, at);
}
