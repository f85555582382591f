// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { decodeBookText } from './decodeBookText';
import { stripInternalSubset } from './stripInternalSubset';

const lol = (levels: number) =>
  Array.from({ length: levels }, (_, i) => `<!ENTITY lol${i + 1} "${`&lol${i};`.repeat(10)}">`).join('\n');

describe('stripInternalSubset', () => {
  it.each([
    {
      shape: 'nested entities, referenced in text and attributes',
      source: `<?xml version="1.0"?>\n<!DOCTYPE html [\n<!ENTITY lol0 "lol">\n${lol(9)}\n]>\n<html a="&lol9;"><p>&lol9; &amp; &lt;</p></html>`,
      out: `<?xml version="1.0"?>\n<!DOCTYPE html>\n<html a="&amp;lol9;"><p>&amp;lol9; &amp; &lt;</p></html>`,
    },
    {
      shape: 'parameter entities and an external one',
      source: `<!DOCTYPE r [<!ENTITY % p "<!ENTITY x 'y'>"> %p; <!ENTITY ext SYSTEM "file:///etc/passwd">]><r>&x;&ext;</r>`,
      out: `<!DOCTYPE r><r>&amp;x;&amp;ext;</r>`,
    },
    {
      shape: 'a public identifier and "]" and ">" in strings, comments and instructions',
      source: `<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "x]>.dtd" [<!-- ]> --><?pi ]> ?><!ENTITY a "]>">]><html>&a;&nbsp;</html>`,
      out: `<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "x]>.dtd"><html>&amp;a;&nbsp;</html>`,
    },
    {
      shape: 'references in comments, character data and instructions',
      source: `<!DOCTYPE r [<!ENTITY a "b">]><r><!-- &a; --><![CDATA[&a;]]><?p &a;?>&a;</r>`,
      out: `<!DOCTYPE r><r><!-- &a; --><![CDATA[&a;]]><?p &a;?>&amp;a;</r>`,
    },
    {
      shape: 'a comment before the declaration, a redefined predefined entity',
      source: `\uFEFF<?xml version="1.0"?><!-- <!DOCTYPE x [ --><!DOCTYPE r [<!ENTITY amp "&#38;#38;">]><r>&amp;</r>`,
      out: `\uFEFF<?xml version="1.0"?><!-- <!DOCTYPE x [ --><!DOCTYPE r><r>&amp;</r>`,
    },
    {
      shape: 'a declaration without internal subset',
      source: `<!DOCTYPE html PUBLIC "a" "b"><html>&nbsp;</html>`,
      out: `<!DOCTYPE html PUBLIC "a" "b"><html>&nbsp;</html>`,
    },
    {
      shape: 'an HTML doctype in any case',
      source: `<!doctype html [<!ENTITY a "b">]><p>&a;</p>`,
      out: `<!doctype html><p>&amp;a;</p>`,
    },
    {
      shape: 'no declaration',
      source: `<r>&a;<![CDATA[<!DOCTYPE r [<!ENTITY a "b">]>]]></r>`,
      out: `<r>&a;<![CDATA[<!DOCTYPE r [<!ENTITY a "b">]>]]></r>`,
    },
    {
      shape: 'a subset that never closes',
      source: `<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "b"><r>&a;</r>`,
      out: `<?xml version="1.0"?>`,
    },
    { shape: 'a declaration that never closes', source: `<!DOCTYPE r "abc><r/>`, out: `` },
  ])('$shape', ({ source, out }) => {
    expect(stripInternalSubset(source)).toBe(out);
  });

  it('strips a UTF-16 file once it is decoded', () => {
    const text = `<?xml version="1.0" encoding="UTF-16"?><!DOCTYPE r [<!ENTITY a "${'x'.repeat(5)}">]><r>é&a;</r>`;
    const le = new Uint8Array(2 + text.length * 2);
    le.set([0xff, 0xfe]);
    for (let i = 0; i < text.length; i++) le[2 + i * 2] = text.charCodeAt(i);
    expect(stripInternalSubset(decodeBookText(le))).toBe(`<?xml version="1.0"?><!DOCTYPE r><r>é&amp;a;</r>`);
  });

  it('leaves a bomb that parses to its reference as written', () => {
    const source = `<?xml version="1.0"?><!DOCTYPE r [<!ENTITY lol0 "lol">${lol(9)}]><r>&lol9;</r>`;
    const doc = new DOMParser().parseFromString(stripInternalSubset(source), 'application/xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
    expect(doc.documentElement.textContent).toBe('&lol9;');
  });
});
