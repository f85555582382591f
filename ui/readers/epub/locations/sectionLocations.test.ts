// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { openEpubBook, prepareSection } from '../book/openEpubBook';
import { writtenCfiBase } from '../epubjs';
import { sectionLocations } from './sectionLocations';

const cfiBase = '/6/4[chapter]';
const writtenBase = writtenCfiBase(cfiBase);
// epub.js's own location parser, of a book that never opens.
const { locations } = openEpubBook(new Uint8Array(0));

// What epub.js's own generator makes of the section, prepared as the view prepares it.
function epubjsLocations(markup: string, chars: number): string[] {
  const doc = new DOMParser().parseFromString(markup, 'application/xhtml+xml');
  prepareSection(doc);
  return locations.parse(doc.documentElement, cfiBase, chars);
}

const ns = 'xmlns="http://www.w3.org/1999/xhtml"';
const page = (body: string, head = '<head><title>t</title></head>') =>
  `<?xml version="1.0" encoding="utf-8"?>\n<html ${ns}>${head}<body id="b">${body}</body></html>`;
const long = 'All the words of the book, one after another. '.repeat(120);

describe('section locations without a document', () => {
  it.each([
    [
      'paragraphs, ids and nested inline text',
      page('<h2 id="c1">One</h2>\n<p>Some <em>very <b>bold</b></em> text.</p>\n  <p id="p2">More</p>'),
    ],
    ['one long text node over many locations', page(`<p>${long}</p><p>${long}</p>`)],
    ['comments and instructions between text', page('<p>before<!-- a note -->after<?pi data?>end</p>')],
    ['character data, with and without markup', page('<p>a<![CDATA[plain]]>b<![CDATA[x < y]]>c</p>')],
    [
      'scripts and header metas taken out',
      page(
        '<p>a</p><script>var s = "text";</script><p>b<script/>c</p><meta http-equiv="refresh" content="0"/><p>d</p>',
      ),
    ],
    ['no head', page('<p>text without a head</p>', '')],
    [
      'two heads and an element before them',
      page('<p>body text</p>', '<div>x</div><head><title>a</title></head><head><title>b</title></head>'),
    ],
    ['entities and character references', page('<p>A &amp; B &lt;tag&gt; &#233;t&#xE9; &#x1F600; &quot;q&quot;</p>')],
    ['CR LF line ends', page('<p>one\r\ntwo\rthree</p>\r\n<p>four</p>')],
    ['whitespace-only text between blocks', page('\n  <div>\n    <p>x</p>\n    <p>  </p>\n  </div>\n')],
    ['text of Unicode spaces alone', page('<p>&#160;</p><p>\u2003 \u00a0\u3000</p><p>&#xFEFF;x</p>')],
    ['an empty body', page('')],
    ['text after the body', `<html ${ns}><head/><body><p>in</p></body><p>out</p></html>`],
  ])('%s: as epub.js finds them', (_name, markup) => {
    for (const chars of [5, 37, 1600]) {
      expect(sectionLocations(markup, writtenBase, chars)).toEqual(epubjsLocations(markup, chars));
    }
  });

  it('knows HTML entities only under an XHTML document type', () => {
    const doctype = '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">';
    const body = '<body><p>a&nbsp;b&eacute;c</p></body>';
    const withType = `<?xml version="1.0"?>${doctype}<html ${ns}><head/>${body}</html>`;
    expect(sectionLocations(withType, writtenBase, 2)).toEqual(
      epubjsLocations(`<html ${ns}><head/><body><p>a\u00a0b\u00e9c</p></body></html>`, 2),
    );
    expect(sectionLocations(`<html ${ns}><head/>${body}</html>`, writtenBase, 2)).toBeNull();
  });

  it.each([
    ['a drawing as the section', '<svg xmlns="http://www.w3.org/2000/svg"><text>t</text></svg>'],
    ['broken markup', page('<p>open <b>never closed</p>')],
    ['no body', `<html ${ns}><head/><div>text</div></html>`],
    ['not markup at all', 'plain text'],
    ['markup nested past the depth read here', page(`${'<span>'.repeat(2000)}deep${'</span>'.repeat(2000)}`)],
  ])('leaves %s to epub.js', (_name, markup) => {
    expect(sectionLocations(markup, writtenBase, 10)).toBeNull();
  });
});
