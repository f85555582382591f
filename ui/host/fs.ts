// The file service: whole-file read of a book.

import { readFileBytes } from './bridge';

/** The whole file's bytes; rejects with the host's text, e.g. "forbidden path: " + path. */
export function readFile(path: string): Promise<Uint8Array> {
  return readFileBytes(path);
}
