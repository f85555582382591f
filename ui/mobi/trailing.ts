// Removal of the trailing entries that follow the text of each text record.

/** Number of 1 bits of a non-negative integer. */
export function countSetBits(value: number): number {
  let count = 0;
  for (let v = value >>> 0; v !== 0; v >>>= 1) count += v & 1;
  return count;
}

/**
 * The backward-encoded number that ends `bytes`: of the last four bytes, the run
 * from the last one with bit 7 set (or all four when none has it).
 */
export function readVarIntBackward(bytes: Uint8Array): number {
  let value = 0;
  for (let i = Math.max(0, bytes.length - 4); i < bytes.length; i++) {
    const byte = bytes[i];
    if (byte & 0x80) value = 0;
    value = value * 128 + (byte & 0x7f);
  }
  return value;
}

export type TrailingEntryRemover = (record: Uint8Array) => Uint8Array;

/** A remover for the given trailing flags; it returns a shorter view, never a copy. */
export function makeTrailingEntryRemover(trailingFlags: number): TrailingEntryRemover {
  const multibyte = (trailingFlags & 1) !== 0;
  const entries = countSetBits(trailingFlags >>> 1);
  return (record) => {
    let out = record;
    for (let n = 0; n < entries; n++) {
      const size = readVarIntBackward(out);
      out = out.subarray(0, Math.max(0, out.length - size));
    }
    if (multibyte && out.length > 0) {
      const tail = (out[out.length - 1] & 3) + 1;
      out = out.subarray(0, Math.max(0, out.length - tail));
    }
    return out;
  };
}
