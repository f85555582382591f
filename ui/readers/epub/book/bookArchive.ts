// The reads epub.js makes from a book's zip, mended before anything parses or shows
// them: text is decoded by its own encoding, XML loses its document type's internal
// subset (no entity of the book is ever expanded), an SVG section is parsed as a
// document, and fonts obfuscated by encryption.xml get their own bytes back.

import { decodeBookText } from './decodeBookText';
import { deobfuscateFont, obfuscatedResources } from './fontObfuscation';
import { boundSectionMarkup } from './sectionBounds';
import { stripInternalSubset } from './stripInternalSubset';

interface ZipEntry {
  name: string;
  async(type: 'uint8array'): Promise<Uint8Array>;
}

/** What is used here of epub.js's archive. */
export interface BookArchive {
  zip?: { file(path: string): ZipEntry | null };
  getText(url: string): Promise<string> | undefined;
  getBlob(url: string, mimeType?: string): Promise<Blob> | undefined;
  handleResponse(response: unknown, type: string): unknown;
}

const encryptionPath = 'META-INF/encryption.xml';
/** The types epub.js parses a section as (by its extension). */
const sectionTypes = new Set(['xhtml', 'html', 'htm', 'svg']);

/** The zip file behind one of epub.js's archive addresses (absolute paths, percent-encoded), or null. */
export function zipFileOf(url: string): string | null {
  try {
    return decodeURIComponent(url.slice(1));
  } catch {
    return null;
  }
}

function entryOf(archive: BookArchive, url: string): ZipEntry | null {
  const file = zipFileOf(url);
  return file === null ? null : (archive.zip?.file(file) ?? null);
}

async function readText(entry: ZipEntry): Promise<string> {
  return stripInternalSubset(decodeBookText(await entry.async('uint8array')));
}

/** Mends `archive`'s reads in place; `uniqueIdentifier` gives the package's, once it is read. */
export function mendArchive(archive: BookArchive, uniqueIdentifier: () => string): void {
  const { getBlob, handleResponse } = archive;
  let obfuscated: Promise<Map<string, string>> | undefined;
  const obfuscatedFonts = () =>
    (obfuscated ??= (async () => {
      const entry = archive.zip?.file(encryptionPath);
      if (!entry) return new Map<string, string>();
      return obfuscatedResources(new DOMParser().parseFromString(await readText(entry), 'application/xml'));
    })().catch(() => new Map<string, string>()));

  archive.getText = (url) => {
    const entry = entryOf(archive, url);
    return entry ? readText(entry) : undefined;
  };

  archive.handleResponse = (response, type) => {
    const text = typeof response === 'string' && sectionTypes.has(type) ? boundSectionMarkup(response) : response;
    return type === 'svg' && typeof text === 'string'
      ? new DOMParser().parseFromString(text, 'image/svg+xml')
      : handleResponse.call(archive, text, type);
  };

  archive.getBlob = (url, mimeType) => {
    const entry = entryOf(archive, url);
    if (!entry) return getBlob.call(archive, url, mimeType);
    // An SVG image is XML too, parsed by the frame's image loader.
    if (mimeType === 'image/svg+xml' || /\.svg$/i.test(entry.name)) {
      return readText(entry).then((text) => new Blob([text], { type: 'image/svg+xml' }));
    }
    const blob = getBlob.call(archive, url, mimeType);
    return (
      blob &&
      Promise.all([blob, obfuscatedFonts()]).then(async ([plain, fonts]) => {
        const algorithm = fonts.get(entry.name);
        if (!algorithm) return plain;
        return new Blob([deobfuscateFont(await entry.async('uint8array'), algorithm, uniqueIdentifier())], {
          type: plain.type,
        });
      })
    );
  };
}
