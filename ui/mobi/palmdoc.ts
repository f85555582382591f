// PalmDOC (LZ77-style) decompression of one text record.

/** Decompresses one record; every byte sequence has a result. */
export function palmDocDecompress(input: Uint8Array): Uint8Array {
  // No input byte yields more than five output bytes.
  const out = new Uint8Array(input.length * 5);
  let o = 0;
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
        out[o] = distance === 0 || distance > o ? 0 : out[o - distance];
        o++;
      }
    } else {
      out[o++] = 0x20;
      out[o++] = c ^ 0x80;
    }
  }
  return out.slice(0, o);
}
