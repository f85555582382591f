// MIME type of a resource from its leading bytes.

export const magicMimeTable: readonly (readonly [prefix: string, type: string])[] = [
  ['ffd8ff', 'image/jpeg'],
  ['89504e47', 'image/png'],
  ['47494638', 'image/gif'],
  ['424d', 'image/bmp'],
  ['3c737667', 'image/svg+xml'],
  ['00000018', 'video/mp4'],
  ['00000020', 'video/mp4'],
  ['1a45dfa3', 'video/mkv'],
  ['1f43b675', 'video/webm'],
  ['494433', 'audio/mp3'],
  ['52494646', 'audio/wav'],
  ['4f676753', 'audio/ogg'],
  ['00010000', 'font/ttf'],
  ['74727565', 'font/ttf'],
  ['4f54544f', 'font/otf'],
  ['774f4646', 'font/woff'],
  ['774f4632', 'font/woff2'],
  ['504c', 'font/eot'],
];

/** The MIME type named by the first 12 bytes, or "unknown". */
export function sniffMimeType(bytes: Uint8Array): string {
  let hex = '';
  for (const byte of bytes.subarray(0, 12)) hex += byte.toString(16).padStart(2, '0');
  for (const [prefix, type] of magicMimeTable) if (hex.startsWith(prefix)) return type;
  return 'unknown';
}
