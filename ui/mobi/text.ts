// Text decoders of the book's encodings and entity unescaping for metadata.

export interface TextDecoderLike {
  decode(bytes: Uint8Array): string;
}

/** MOBI encoding codes to decoder labels; any other code reads as UTF-8. */
const textEncodingNames: Readonly<Record<number, string>> = {
  1252: 'windows-1252',
  65001: 'utf-8',
};

// 0x80-0x9F of windows-1252; the five unassigned bytes map to themselves.
const windows1252High = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d,
  0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
  0x0153, 0x009d, 0x017e, 0x0178,
];

const windows1252Table = (() => {
  const table = new Uint16Array(256);
  for (let b = 0; b < 256; b++) table[b] = b >= 0x80 && b < 0xa0 ? windows1252High[b - 0x80] : b;
  return table;
})();

const CHUNK = 0x2000;

/**
 * windows-1252 as the Encoding Standard defines it. Done by table because some
 * runtimes (Node 20) decode 0x80-0x9F of that label as Latin-1.
 */
class Windows1252Decoder implements TextDecoderLike {
  decode(bytes: Uint8Array): string {
    const units = new Uint16Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) units[i] = windows1252Table[bytes[i]];
    let text = '';
    for (let i = 0; i < units.length; i += CHUNK) {
      text += String.fromCharCode.apply(null, units.subarray(i, i + CHUNK) as unknown as number[]);
    }
    return text;
  }
}

/** The decoder for a MOBI encoding code; decoding never fails. */
export function decoderForEncoding(encoding: number): TextDecoderLike {
  const label = textEncodingNames[encoding] ?? 'utf-8';
  return label === 'windows-1252' ? new Windows1252Decoder() : new TextDecoder('utf-8');
}

const basicEntityMap: Readonly<Record<string, string>> = {
  lt: '<',
  gt: '>',
  amp: '&',
  quot: '"',
};

const entityPattern = /&(#x[0-9a-fA-F]+|#[0-9]+|[A-Za-z]+);/g;

/**
 * Resolves numeric references and the four basic names in one pass; other
 * names stay as written. A code point above 0x10FFFF is a RangeError.
 */
export function unescapeEntities(text: string): string {
  if (!text.includes('&')) return text;
  return text.replace(entityPattern, (match, body: string) => {
    if (body.startsWith('#x')) return String.fromCodePoint(parseInt(body.slice(2), 16));
    if (body.startsWith('#')) return String.fromCodePoint(parseInt(body.slice(1), 10));
    return Object.hasOwn(basicEntityMap, body) ? basicEntityMap[body] : match;
  });
}
