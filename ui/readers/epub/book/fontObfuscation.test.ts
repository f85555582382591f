// @vitest-environment jsdom
import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { obfuscate } from '../../../../tests/fixtures/epub/craftedBooks';
import { adobeObfuscation, deobfuscateFont, idpfObfuscation, obfuscatedResources, sha1 } from './fontObfuscation';

const font = Uint8Array.from({ length: 3000 }, (_, i) => (i * 7 + 3) & 0xff);
const uuid = 'urn:uuid:0c159d12-f5fe-4323-ab71-b3b1a1ef0b3c';

describe('font de-obfuscation', () => {
  it.each([
    { scheme: 'idpf', algorithm: idpfObfuscation, id: ` ${uuid}\n`, changed: 1040 },
    { scheme: 'idpf', algorithm: idpfObfuscation, id: 'isbn 978 0 00 000000 0', changed: 1040 },
    { scheme: 'adobe', algorithm: adobeObfuscation, id: uuid, changed: 1024 },
  ] as const)('undoes $algorithm for "$id"', ({ scheme, algorithm, id, changed }) => {
    const hidden = obfuscate(font, scheme, id);
    expect(hidden.slice(0, changed)).not.toEqual(font.slice(0, changed));
    expect(hidden.slice(changed)).toEqual(font.slice(changed));
    expect(deobfuscateFont(hidden, algorithm, id)).toEqual(font);
    expect(deobfuscateFont(hidden.slice(0, 100), algorithm, id)).toEqual(font.slice(0, 100));
  });

  it('leaves the bytes when the identifier is no UUID for the Adobe scheme', () => {
    expect(deobfuscateFont(font, adobeObfuscation, 'isbn:9780000000000')).toEqual(font);
  });

  it('hashes as SHA-1 does, across block edges', () => {
    for (const length of [0, 3, 55, 56, 64, 119, 1000]) {
      const data = Uint8Array.from({ length }, (_, i) => i & 0xff);
      expect(Buffer.from(sha1(data)).toString('hex')).toBe(createHash('sha1').update(data).digest('hex'));
    }
  });

  it('lists the resources obfuscated by the two schemes only', () => {
    const doc = new DOMParser().parseFromString(
      `<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData><enc:EncryptionMethod Algorithm="${idpfObfuscation}"/><enc:CipherData><enc:CipherReference URI="OEBPS/fonts/A%20b.otf"/></enc:CipherData></enc:EncryptedData>
  <enc:EncryptedData><enc:EncryptionMethod Algorithm="${adobeObfuscation}"/><enc:CipherData><enc:CipherReference URI="/OEBPS/c.ttf"/></enc:CipherData></enc:EncryptedData>
  <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><enc:CipherData><enc:CipherReference URI="OEBPS/text.xhtml"/></enc:CipherData></enc:EncryptedData>
</encryption>`,
      'application/xml',
    );
    expect([...obfuscatedResources(doc)]).toEqual([
      ['OEBPS/fonts/A b.otf', idpfObfuscation],
      ['OEBPS/c.ttf', adobeObfuscation],
    ]);
  });
});
