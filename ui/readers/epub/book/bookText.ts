// A text file of a book as everything here reads it: decoded by its own encoding, its
// document type's internal subset taken out (no entity of the book is ever expanded).
import { decodeBookText, decodedBookText } from './decodeBookText';
import { stripInternalSubset } from './stripInternalSubset';

export function bookText(bytes: Uint8Array): string {
  return stripInternalSubset(decodeBookText(bytes));
}

/** The same with its XML declaration as written, for the markup scanner, which skips it. */
export function scannedBookText(bytes: Uint8Array): string {
  return stripInternalSubset(decodedBookText(bytes));
}
