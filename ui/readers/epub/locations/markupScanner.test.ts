import { describe, expect, it } from 'vitest';
import { NotWellFormed, scanMarkup, type MarkupHandler } from './markupScanner';

function events(markup: string): string[] {
  const seen: string[] = [];
  const handler: MarkupHandler = {
    doctype: (publicId) => {
      seen.push(`doctype ${publicId}`);
      return publicId ? { nbsp: '\u00a0' } : null;
    },
    open: (name, attributes) => seen.push(`<${name}${[...attributes].map(([k, v]) => ` ${k}=${v}`).join('')}>`),
    close: () => seen.push('</>'),
    text: (text) => seen.push(`"${text}"`),
    cdata: (text) => seen.push(`[${text}]`),
  };
  scanMarkup(markup, handler);
  return seen;
}

describe('markup scanner', () => {
  it('reports elements, text and character data in order, references replaced', () => {
    expect(
      events(
        '<?xml version="1.0"?>\n<!DOCTYPE html PUBLIC "-//X//Y" "y.dtd">\n<html a=\'1\'><p id="x&amp;&#65;" c="t\tu\nv">a&lt;b&#x1F600;&nbsp;<br/>' +
          '<!-- note --><![CDATA[<raw>]]>\r\nend</p></html>\n',
      ),
    ).toEqual([
      'doctype -//X//Y',
      '<html a=1>',
      '<p id=x&A c=t u v>',
      '"a<b\u{1F600}\u00a0"',
      '<br>',
      '</>',
      '[<raw>]',
      '"\nend"',
      '</>',
      '</>',
    ]);
  });

  it.each([
    ['a closing tag of another element', '<html><p></b></html>'],
    ['an element never closed', '<html><p>text</html>'],
    ['a bare ampersand', '<html>a & b</html>'],
    ['an entity no document type brings', '<html>a&nbsp;b</html>'],
    ['a reference to no character', '<html>&#0;</html>'],
    ['a character XML does not allow', '<html>a\u0001b</html>'],
    ['"<" in an attribute value', '<html a="<"/>'],
    ['an attribute given twice', '<html a="1" a="2"/>'],
    ['an attribute without a value', '<html hidden/>'],
    ['text outside the root', '<html/>text'],
    ['a second root', '<html/><html/>'],
    ['"]]>" in text', '<html>a]]>b</html>'],
    ['"--" in a comment', '<html><!-- a -- b --></html>'],
    ['an open comment', '<html><!-- a </html>'],
    ['character data outside the root', '<![CDATA[x]]><html/>'],
    ['a document type after the root', '<html/><!DOCTYPE html>'],
    ['no root', '<?xml version="1.0"?>'],
  ])('refuses %s', (_name, markup) => {
    expect(() => events(markup)).toThrow(NotWellFormed);
  });
});
