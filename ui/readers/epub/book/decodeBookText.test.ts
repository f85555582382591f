import { describe, expect, it } from 'vitest';
import { decodeBookText } from './decodeBookText';

const text = '<?xml version="1.0" encoding="X"?><p>Ünïcödé ✓</p>';
const utf16 = (s: string, littleEndian: boolean, mark: boolean) => {
  const out = new Uint8Array((mark ? 2 : 0) + s.length * 2);
  const view = new DataView(out.buffer);
  if (mark) view.setUint16(0, 0xfeff, littleEndian);
  for (let i = 0; i < s.length; i++) view.setUint16((mark ? 2 : 0) + i * 2, s.charCodeAt(i), littleEndian);
  return out;
};
const latin1 = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));

describe('decodeBookText', () => {
  it.each([
    {
      form: 'UTF-8 with a mark',
      bytes: Uint8Array.from([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(text.replace('X', 'UTF-8'))]),
    },
    { form: 'UTF-8 without a mark', bytes: new TextEncoder().encode(text.replace('X', 'UTF-8')) },
    { form: 'UTF-16 LE with a mark', bytes: utf16(text.replace('X', 'UTF-16'), true, true) },
    { form: 'UTF-16 BE with a mark', bytes: utf16(text.replace('X', 'UTF-16'), false, true) },
    { form: 'UTF-16 LE without a mark', bytes: utf16(text.replace('X', 'UTF-16'), true, false) },
    { form: 'UTF-16 BE without a mark', bytes: utf16(text.replace('X', 'UTF-16'), false, false) },
    { form: 'a declared single-byte encoding', bytes: latin1(text.replace('X', 'ISO-8859-1').replace(' ✓', '')) },
  ])('reads $form, the declaration without its encoding', ({ form, bytes }) => {
    const expected = '<?xml version="1.0"?><p>Ünïcödé ✓</p>';
    expect(decodeBookText(bytes)).toBe(form.includes('single-byte') ? expected.replace(' ✓', '') : expected);
  });

  it('reads as UTF-8 what declares an unknown encoding, and text without a declaration', () => {
    expect(decodeBookText(new TextEncoder().encode('<?xml version="1.0" encoding="bogus"?><p>é</p>'))).toBe(
      '<?xml version="1.0"?><p>é</p>',
    );
    expect(decodeBookText(new TextEncoder().encode('p { content: "é" }'))).toBe('p { content: "é" }');
  });
});
