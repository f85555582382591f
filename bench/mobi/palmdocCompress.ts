// Greedy PalmDOC compressor for the bench book (the reader itself only decompresses).

export function palmDocCompress(input: Uint8Array): Uint8Array {
  const out: number[] = [];
  const last = new Map<number, number>();
  let i = 0;
  while (i < input.length) {
    let bestLength = 0;
    let bestDistance = 0;
    if (i + 3 <= input.length) {
      const key = (input[i] << 16) | (input[i + 1] << 8) | input[i + 2];
      const candidate = last.get(key);
      last.set(key, i);
      if (candidate !== undefined && i - candidate <= 2047) {
        let length = 0;
        while (length < 10 && i + length < input.length && input[candidate + length] === input[i + length]) length++;
        if (length >= 3) {
          bestLength = length;
          bestDistance = i - candidate;
        }
      }
    }
    if (bestLength) {
      const x = 0x8000 | (bestDistance << 3) | (bestLength - 3);
      out.push(x >> 8, x & 0xff);
      i += bestLength;
    } else if (input[i] === 0x20 && i + 1 < input.length && input[i + 1] >= 0x40 && input[i + 1] <= 0x7f) {
      out.push(input[i + 1] ^ 0x80);
      i += 2;
    } else if (input[i] === 0 || (input[i] >= 0x09 && input[i] <= 0x7f)) {
      out.push(input[i++]);
    } else {
      out.push(1, input[i++]);
    }
  }
  return Uint8Array.from(out);
}
