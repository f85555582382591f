// A book's zip read by its central directory, for the files read away from epub.js's own zip.
import { inflateSync } from 'fflate';

export interface ZipEntry {
  /** Where the entry's local header starts. */
  header: number;
  method: number;
  compressedSize: number;
  size: number;
}

/** The largest file read here; a bigger one is left to epub.js. */
export const largestEntry = 64 * 1024 * 1024;

// Deflate makes at most about 1,032 bytes of each byte: a larger stated size is false.
const mostInflated = (compressed: number) => compressed * 1032 + 1024;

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
    if (!entries.has(name)) {
      entries.set(name, {
        method: view.getUint16(at + 10, true),
        compressedSize: view.getUint32(at + 20, true),
        size: view.getUint32(at + 24, true),
        header: view.getUint32(at + 42, true),
      });
    }
    at += 46 + skipped;
  }
  return entries;
}

/** The entry's data as the zip stores it, or null when it is stored in a way not read here. */
export function storedData(bytes: Uint8Array, entry: ZipEntry): Uint8Array | null {
  if (entry.size > largestEntry || entry.header + 30 > bytes.length) return null;
  if (entry.method === 0 ? entry.compressedSize !== entry.size : entry.method !== 8) return null;
  if (entry.size > mostInflated(entry.compressedSize)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(entry.header, true) !== headerSignature) return null;
  const start = entry.header + 30 + view.getUint16(entry.header + 26, true) + view.getUint16(entry.header + 28, true);
  if (start + entry.compressedSize > bytes.length) return null;
  return bytes.subarray(start, start + entry.compressedSize);
}

/** `data` (stored by `method`) as the `size` bytes it holds, or null when it does not inflate to them. */
export function inflated(data: Uint8Array, method: number, size: number): Uint8Array | null {
  if (method === 0) return data.length === size ? data : null;
  try {
    const out = inflateSync(data, { out: new Uint8Array(size + 1) });
    return out.length === size ? out : null;
  } catch {
    return null;
  }
}
