// Fonts that a book's META-INF/encryption.xml lists as obfuscated: their first bytes are
// XORed with a key made from the package's unique identifier. Both usual schemes are
// undone here; anything else it lists stays as it is.

export const idpfObfuscation = 'http://www.idpf.org/2008/embedding';
export const adobeObfuscation = 'http://ns.adobe.com/pdf/enc#RC';

const encryptionNs = 'http://www.w3.org/2001/04/xmlenc#';

/** Zip path of each resource encryption.xml lists under one of the two schemes -> its scheme. */
export function obfuscatedResources(encryption: Document): Map<string, string> {
  const found = new Map<string, string>();
  for (const data of Array.from(encryption.getElementsByTagNameNS(encryptionNs, 'EncryptedData'))) {
    const algorithm = data.getElementsByTagNameNS(encryptionNs, 'EncryptionMethod')[0]?.getAttribute('Algorithm');
    const uri = data.getElementsByTagNameNS(encryptionNs, 'CipherReference')[0]?.getAttribute('URI');
    if (!uri || (algorithm !== idpfObfuscation && algorithm !== adobeObfuscation)) continue;
    try {
      found.set(decodeURIComponent(uri.replace(/^\/+/, '')), algorithm);
    } catch {
      // A malformed address names no file.
    }
  }
  return found;
}

function rotl(x: number, n: number): number {
  return (x << n) | (x >>> (32 - n));
}

/** SHA-1 of `data` (20 bytes). */
export function sha1(data: Uint8Array): Uint8Array {
  const length = data.length;
  const blocks = Math.ceil((length + 9) / 64);
  const padded = new Uint8Array(blocks * 64);
  padded.set(data);
  padded[length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
  view.setUint32(padded.length - 4, (length * 8) >>> 0);
  const h = [0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0];
  const w = new Uint32Array(80);
  for (let block = 0; block < padded.length; block += 64) {
    for (let i = 0; i < 16; i++) w[i] = view.getUint32(block + i * 4);
    for (let i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    let [a, b, c, d, e] = h;
    for (let i = 0; i < 80; i++) {
      const [f, k] =
        i < 20
          ? [(b & c) | (~b & d), 0x5a827999]
          : i < 40
            ? [b ^ c ^ d, 0x6ed9eba1]
            : i < 60
              ? [(b & c) | (b & d) | (c & d), 0x8f1bbcdc]
              : [b ^ c ^ d, 0xca62c1d6];
      const t = (rotl(a, 5) + f + e + k + w[i]) >>> 0;
      e = d;
      d = c;
      c = rotl(b, 30) >>> 0;
      b = a;
      a = t;
    }
    h[0] = (h[0] + a) >>> 0;
    h[1] = (h[1] + b) >>> 0;
    h[2] = (h[2] + c) >>> 0;
    h[3] = (h[3] + d) >>> 0;
    h[4] = (h[4] + e) >>> 0;
  }
  const digest = new Uint8Array(20);
  const out = new DataView(digest.buffer);
  h.forEach((word, i) => out.setUint32(i * 4, word));
  return digest;
}

// The key and the number of leading bytes it covers, or null when the identifier gives none.
function keyFor(algorithm: string, uniqueIdentifier: string): { key: Uint8Array; span: number } | null {
  if (algorithm === idpfObfuscation) {
    // The key's identifier drops exactly XML's four white-space characters, controls included.
    // eslint-disable-next-line no-control-regex
    const id = uniqueIdentifier.replace(/[\u0020\u0009\u000d\u000a]/g, '');
    return { key: sha1(new TextEncoder().encode(id)), span: 1040 };
  }
  const hex = uniqueIdentifier
    .trim()
    .replace(/^urn:uuid:/i, '')
    .replace(/-/g, '');
  if (!/^[0-9a-f]{32}$/i.test(hex)) return null;
  const key = new Uint8Array(16);
  for (let i = 0; i < 16; i++) key[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return { key, span: 1024 };
}

/** A copy of the font with its own bytes, or of `bytes` unchanged when the identifier gives no key. */
export function deobfuscateFont(
  bytes: Uint8Array,
  algorithm: string,
  uniqueIdentifier: string,
): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(bytes);
  const found = keyFor(algorithm, uniqueIdentifier);
  if (!found) return out;
  const { key, span } = found;
  for (let i = 0; i < Math.min(span, out.length); i++) out[i] ^= key[i % key.length];
  return out;
}
