// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isScriptUrl, sanitizeBookMarkup } from './sanitizeMarkup';

function cleaned(markup: string): string {
  const holder = document.createElement('div');
  holder.append(sanitizeBookMarkup(markup));
  return holder.innerHTML;
}

describe('sanitizeBookMarkup', () => {
  it.each([
    ['a script element', '<p>a</p><script>alert(1)</script><p>b</p>', '<p>a</p><p>b</p>'],
    ['a script in upper case, with a source', '<SCRIPT src="x.js"></SCRIPT><p>b</p>', '<p>b</p>'],
    ['a script inside SVG', '<svg><script>alert(1)</script><circle r="1"></circle></svg>', '<svg><circle r="1"></circle></svg>'],
    ['a script inside a template', '<template><script>alert(1)</script><i>t</i></template>', '<template><i>t</i></template>'],
    ['event handlers in any case', '<img src="a.png" onerror="alert(1)" ONLOAD="x()" OnClick="y()">', '<img src="a.png">'],
    ['a handler on an SVG element', '<svg><rect onmouseover="x()" width="1"></rect></svg>', '<svg><rect width="1"></rect></svg>'],
    ['a javascript: link', '<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['upper case and leading blanks', '<a href="  JavaScript:alert(1)">x</a>', '<a>x</a>'],
    ['control characters before the scheme', '<a href="\u0001\u001f\tjavascript:x()">x</a>', '<a>x</a>'],
    ['tabs and line breaks inside the scheme', '<a href="java\tscr\nipt:x()">x</a>', '<a>x</a>'],
    ['an entity-encoded scheme', '<a href="&#106;avascript&#58;x()">x</a>', '<a>x</a>'],
    ['an image source', '<img src="javascript:x()" alt="i">', '<img alt="i">'],
    ['an SVG xlink:href', '<svg><a xlink:href="javascript:x()"><text>t</text></a></svg>', '<svg><a><text>t</text></a></svg>'],
    ['a form action and a button formaction', '<form action="javascript:x()"><button formaction="JAVASCRIPT:y()">b</button></form>', '<form><button>b</button></form>'],
    ['a vbscript: URL', '<a href="vbscript:msgbox(1)">x</a>', '<a>x</a>'],
    ['an SVG animation to a script URL', '<svg><a><set attributeName="href" to="javascript:x()"></set><animate values="#;javascript:x()"></animate></a></svg>', '<svg><a><set attributeName="href"></set><animate></animate></a></svg>'],
    ['a refresh to a script URL', '<meta http-equiv="refresh" content="0; url=javascript:x()">', '<meta http-equiv="refresh">'],
    ['a srcdoc document', '<iframe srcdoc="<p>s</p><script>x()</script>" title="f"></iframe>', '<iframe title="f"></iframe>'],
    ['a frame of a scripted data document', '<iframe src="data:text/html,<script>x()</script>"></iframe><object data=" DATA:image/svg+xml,x"></object>', '<iframe></iframe><object></object>'],
  ])('removes %s', (_name, markup, expected) => {
    expect(cleaned(markup)).toBe(expected);
  });

  it('keeps the anchors and the rest of the markup as they were', () => {
    const markup =
      '<div id="chapter-0"></div><p height="1em" align="justify">Caf\u00e9 <b>bold</b> <a href="filepos:0000000544">link</a></p>' +
      '<img src="blob:app://localhost/1" width="32"><a href="https://example.org/x?javascript:y">out</a>' +
      '<p title="javascript: not a URL here">ok</p><div id="chapter-1"></div><video src="blob:v" poster="blob:p"></video>';
    expect(cleaned(markup)).toBe(markup.replace(' title="javascript: not a URL here"', ''));
  });

  it('hands the parsed nodes over without loading or running anything', () => {
    const fragment = sanitizeBookMarkup('<img src="x.png"><p>a</p>');
    expect(fragment.ownerDocument).not.toBe(document); // still in the inert template document
    expect(fragment.childNodes).toHaveLength(2);
  });
});

describe('isScriptUrl', () => {
  it.each([
    ['javascript:x', true],
    [' \n\tJAVASCRIPT:x', true],
    ['jav&#x09;ascript:x', false], // not decoded here: the parser decodes attribute values first
    ['javascript', false],
    ['filepos:0000000544', false],
    ['blob:app://localhost/abc', false],
    ['https://example.org/javascript:x', false],
  ])('%j is a script URL: %s', (value, expected) => {
    expect(isScriptUrl(value)).toBe(expected);
  });
});
