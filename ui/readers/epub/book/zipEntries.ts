// A book's zip read by its central directory: the one reader of the book's files, for the
// view's archive and for the locations worker alike. A name the directory lists twice is
// its last entry (as JSZip, epub.js's own zip library, reads it). Every entry is inflated
// with a bound, whatever its headers claim: past it, or when it does not inflate to the
// size it states, the entry counts as missing.
import { Inflate, inflateSync } from 'fflate';

export interface ZipEntry {
  /** Where the entry's local header starts. */
  header: number;
  method: number;
  compressedSize: number;
  size: number;
}

const mib = 1024 * 1024;

/**
 * The largest file read as text (sections, navigation, the package, style sheets, SVG): each is
 * parsed into a document that costs several times its size, once for the view and once for the
 * frame. Real sections stay under a few MiB, the largest one-file books near 10 MiB.
 */
export const largestText = 16 * mib;

/**
 * The largest file read as bytes (images, fonts, audio): each is kept as one blob for the frames.
 * The largest real page scans and CJK fonts stay in the tens of MiB.
 */
export const largestBinary = 64 * mib;

// Deflate makes at most about 1,032 bytes of each byte: a larger stated size is false.
const mostInflated = (compressed: number) => compressed * 1032 + 1024;

// Compressed bytes given to the inflater at a time: what one step can make is about 1,032 times this.
const step = 8 * 1024;

const endSignature = 0x06054b50;
const entrySignature = 0x02014b50;
const headerSignature = 0x04034b50;
const names = new TextDecoder();

/** The entries by name, or null when no central directory is found where the end record says. */
export function zipEntries(bytes: Uint8Array): Map<string, ZipEntry> | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xffff); at--) {
    if (view.getUint32(at, true) === endSignature) {
      end = at;
      break;
    }
  }
  if (end < 0) return null;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const entries = new Map<string, ZipEntry>();
  for (let i = 0; i < count; i++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== entrySignature) return null;
    const nameLength = view.getUint16(at + 28, true);
    const skipped = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const name = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    entries.set(name, {
      method: view.getUint16(at + 10, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      header: view.getUint32(at + 42, true),
    });
    at += 46 + skipped;
  }
  return entries;
}

/** The entry's data as the zip stores it, or null when it is stored in a way not read here. */
export function storedData(bytes: Uint8Array, entry: ZipEntry): Uint8Array | null {
  if (entry.header + 30 > bytes.length) return null;
  if (entry.method === 0 ? entry.compressedSize !== entry.size : entry.method !== 8) return null;
  if (entry.size > mostInflated(entry.compressedSize)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(entry.header, true) !== headerSignature) return null;
  const start = entry.header + 30 + view.getUint16(entry.header + 26, true) + view.getUint16(entry.header + 28, true);
  if (start + entry.compressedSize > bytes.length) return null;
  return bytes.subarray(start, start + entry.compressedSize);
}

class PastSize extends Error {}

// Output after which the inflation in steps gives the thread back.
const stepOut = 4 * mib;

// Small entries inflate in one call, straight into their own buffer: a streaming inflater
// costs a 32 KiB window and a copy of every chunk, which for a book of a thousand small
// sections is tens of MiB of buffers at once. One call decodes all its input and gives the
// thread back only at its end, so both sizes are bounded: it costs no more than a step.
const oneCallStored = 16 * 1024;
const fitsOneCall = (data: Uint8Array, size: number) => data.length <= oneCallStored && size <= stepOut;

// One byte more than `size` is room for: an entry that fills it inflates past its size.
function inflatedInOneCall(data: Uint8Array, size: number, into?: Uint8Array): Uint8Array | null {
  try {
    const room = into && into.length > size ? into.subarray(0, size + 1) : new Uint8Array(size + 1);
    const out = inflateSync(data, { out: room });
    return out.length === size ? out : null;
  } catch {
    return null;
  }
}

// The inflation below, one step of output at a time: the generator's result is the bytes or null.
function* inflating(
  data: Uint8Array,
  method: number,
  size: number,
  bound: number,
  into?: Uint8Array,
): Generator<void, Uint8Array | null> {
  if (size > bound) return null;
  if (method === 0) return data.length === size ? data : null;
  if (fitsOneCall(data, size)) return inflatedInOneCall(data, size, into);
  const out = new Uint8Array(size);
  let at = 0;
  let ended = false;
  const inflater = new Inflate((chunk, final) => {
    if (at + chunk.length > size) throw new PastSize();
    out.set(chunk, at);
    at += chunk.length;
    ended = final;
  });
  let given = 0;
  for (let from = 0; from < data.length && !ended; from += step) {
    const end = Math.min(from + step, data.length);
    try {
      inflater.push(data.subarray(from, end), end === data.length);
    } catch {
      return null;
    }
    if (at - given >= stepOut) {
      given = at;
      yield;
    }
  }
  return ended && at === size ? out : null;
}

/**
 * `data` (stored by `method`) as the `size` bytes it holds, or null when `size` is above `bound`
 * or the data does not inflate to exactly `size` bytes. Inflation stops a step after `size`.
 */
export function inflated(
  data: Uint8Array,
  method: number,
  size: number,
  bound: number,
  into?: Uint8Array,
): Uint8Array | null {
  const steps = inflating(data, method, size, bound, into);
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/**
 * `inflated` for one entry after another: an entry small enough to inflate in one call lands in
 * a buffer that every call reuses, so what a call gives lasts until the next one.
 */
export function inflaterReusingBuffer(): (
  data: Uint8Array,
  method: number,
  size: number,
  bound: number,
) => Uint8Array | null {
  let buffer = new Uint8Array(0);
  return (data, method, size, bound) => {
    if (method !== 0 && fitsOneCall(data, size) && size <= bound && buffer.length <= size) {
      buffer = new Uint8Array(Math.max(size + 1, buffer.length * 2));
    }
    return inflated(data, method, size, bound, buffer);
  };
}

/** The same, giving the thread back between steps (about every 4 MiB of output). */
export async function inflatedInSteps(
  data: Uint8Array,
  method: number,
  size: number,
  bound: number,
): Promise<Uint8Array | null> {
  const steps = inflating(data, method, size, bound);
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

/** The bytes of `entry` of the zip `bytes`, or null when it is missing under the rules above. */
export function readEntry(bytes: Uint8Array, entry: ZipEntry, bound: number): Promise<Uint8Array | null> {
  const data = storedData(bytes, entry);
  return data ? inflatedInSteps(data, entry.method, entry.size, bound) : Promise.resolve(null);
}
