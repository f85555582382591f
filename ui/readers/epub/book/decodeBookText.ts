// A text file of a book, decoded by its byte-order mark, else by the encoding its XML
// declaration names, else as UTF-8. The declaration's encoding is taken out of the
// result: the text is no longer in it.

const latin1 = new TextDecoder('latin1');

function encodingOf(bytes: Uint8Array): string {
  const [a, b, c] = bytes;
  if (a === 0xef && b === 0xbb && c === 0xbf) return 'utf-8';
  if (a === 0xff && b === 0xfe) return 'utf-16le';
  if (a === 0xfe && b === 0xff) return 'utf-16be';
  // "<?" without a mark: the XML declaration in UTF-16.
  if (a === 0x3c && b === 0x00 && c === 0x3f) return 'utf-16le';
  if (a === 0x00 && b === 0x3c && bytes[3] === 0x3f) return 'utf-16be';
  const start = latin1.decode(bytes.subarray(0, 200));
  const declared = /^<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._:-]+)["']/.exec(start)?.[1];
  if (!declared || /^utf-?16/i.test(declared)) return 'utf-8';
  try {
    return new TextDecoder(declared).encoding;
  } catch {
    return 'utf-8';
  }
}

const decoders = new Map<string, TextDecoder>();

/** The text as decoded, its XML declaration as written: for readers that skip the declaration. */
export function decodedBookText(bytes: Uint8Array): string {
  const encoding = encodingOf(bytes);
  let decoder = decoders.get(encoding);
  if (!decoder) decoders.set(encoding, (decoder = new TextDecoder(encoding)));
  return decoder.decode(bytes);
}

export function decodeBookText(bytes: Uint8Array): string {
  return decodedBookText(bytes).replace(/^(\uFEFF?<\?xml[^>]*?)\s+encoding\s*=\s*(["'])[^"']*\2/, '$1');
}
