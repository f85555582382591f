// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { cleanStyleSheet, isContainedValue } from './cleanCss';
import { isBookLink, sanitizeBookMarkup } from './sanitizeMarkup';

const own = 'blob:app://localhost/0d7c-own';
const resources = new Set([own]);

function cleaned(markup: string): string {
  const holder = document.createElement('div');
  holder.append(sanitizeBookMarkup(markup, resources));
  return holder.innerHTML;
}

describe('sanitizeBookMarkup', () => {
  it.each([
    ['a script element', '<p>a</p><script>alert(1)</script><p>b</p>', '<p>a</p><p>b</p>'],
    ['a script in upper case, with a source', '<SCRIPT src="x.js"></SCRIPT><p>b</p>', '<p>b</p>'],
    [
      'event handlers in any case',
      `<img src="${own}" onerror="alert(1)" ONLOAD="x()" OnClick="y()">`,
      `<img src="${own}">`,
    ],
    [
      'a javascript: link, however written',
      '<a href=" JavaScript:x()">a</a><a href="&#106;avascript&#58;x()">b</a><a href="java\tscript:x()">c</a>',
      '<a>a</a><a>b</a><a>c</a>',
    ],
    [
      'a remote or data link',
      '<a href="https://example.org/">a</a><a href="data:text/html,x">b</a><a href="//example.org">c</a>',
      '<a>a</a><a>b</a><a>c</a>',
    ],
    ['a link to a blob of the book', `<a href="${own}">x</a>`, '<a>x</a>'],
    [
      'frames, objects and embeds of the book\u2019s own SVG',
      `<iframe src="${own}"></iframe><frame src="${own}"><object data="${own}"><p>in</p></object><embed src="${own}"><p>after</p>`,
      '<p>after</p>',
    ],
    ['a srcdoc frame', '<iframe srcdoc="<script>parent.x=1</script>"></iframe>', ''],
    [
      'an SVG document and its content',
      '<svg><script>x()</script><a xlink:href="javascript:x()"><text>t</text></a></svg><p>b</p>',
      '<p>b</p>',
    ],
    ['MathML', '<math><mi xlink:href="javascript:x()">x</mi></math>b', 'b'],
    [
      'a form and its fields',
      '<form action="https://example.org"><input name="q"><button formaction="javascript:x()">b</button></form>t',
      't',
    ],
    ['a meta refresh', '<meta http-equiv="refresh" content="0; url=https://example.org/">t', 't'],
    ['a base', '<base href="https://example.org/">t', 't'],
    ['a template', '<template><script>x()</script><i>t</i></template>u', 'u'],
    [
      'remote images, posters and media',
      '<img src="https://example.org/i.png"><img srcset="https://example.org/i.png 2x"><video src="https://example.org/v.mp4" poster="https://example.org/p.png"></video><audio src="data:audio/wav,x"></audio><picture><source srcset="https://example.org/a.png"></picture>',
      '<img><img><video></video><audio></audio>',
    ],
    [
      'a style sheet link to anything else',
      '<link rel="stylesheet" href="https://example.org/s.css"><link rel="import" href="' + own + '">t',
      't',
    ],
    [
      'remote background and image attributes',
      '<table background="https://example.org/b.png"><tbody><tr><td background="x.png">c</td></tr></tbody></table><body background="y">',
      '<table><tbody><tr><td>c</td></tr></tbody></table>',
    ],
    [
      'a remote load in a style attribute',
      '<p style="color: red; background-image: url(https://example.org/b.png)">t</p><p style="list-style-image: url(&quot;//example.org&quot;)">u</p>',
      '<p style="color: red;">t</p><p>u</p>',
    ],
    ['comments', '<p>a<!-- <img src=x> --></p>', '<p>a</p>'],
  ])('removes %s', (_name, markup, expected) => {
    expect(cleaned(markup)).toBe(expected);
  });

  it.each([
    ['unknown elements', '<mbp:nu><blink>text</blink></mbp:nu><custom-el x="1"><b>b</b></custom-el>', 'text<b>b</b>'],
    [
      'attributes outside the allow-list',
      '<p data-x="1" contenteditable="true" tabindex="1" draggable="true" align="center">t</p>',
      '<p align="center">t</p>',
    ],
  ])('keeps only the text of %s', (_name, markup, expected) => {
    expect(cleaned(markup)).toBe(expected);
  });

  it('keeps book text, its layout attributes, the book\u2019s own resources and in-book links as they were', () => {
    const markup =
      '<div id="chapter-0"></div><p height="1em" width="0pt" align="justify">Caf\u00e9 <b>bold</b> <i>it</i> ' +
      '<a href="filepos:0000000544">link</a> <a href="#note-1" id="back">note</a></p><h2 class="c1">Head</h2>' +
      `<blockquote><font size="+1" color="#333" face="Georgia">f</font></blockquote><img src="${own}" width="32" alt="pic">` +
      '<ul><li value="3">one</li></ul><ol start="2" type="a"><li>two</li></ol><table border="1" cellpadding="2"><tbody><tr><th colspan="2">h</th></tr></tbody></table>' +
      `<video src="${own}" poster="${own}" controls=""></video><audio src="${own}"></audio><mbp:pagebreak></mbp:pagebreak>` +
      '<pre><code>x &lt; y</code></pre><p style="text-indent: 1em; font-weight: bold;">s</p><sup>1</sup><hr><br>' +
      '<nav hidden="hidden"><ol><li>Title Page</li></ol></nav>';
    expect(cleaned(markup)).toBe(markup);
  });

  it('hands the parsed nodes over without loading or running anything', () => {
    const fragment = sanitizeBookMarkup('<img src="x.png"><p>a</p>', resources);
    expect(fragment.ownerDocument).not.toBe(document); // still in the inert template document
    expect(fragment.childNodes).toHaveLength(2);
  });

  it('keeps a book style sheet confined and loading only the book\u2019s own resources', () => {
    const markup =
      `<style media="all">@import url("https://example.org/a.css"); p { color: red; background-image: url(https://example.org/b.png); } i { background-image: url("${own}"); }` +
      ' h1 { margin: 0; }' +
      ` @font-face { font-family: Book; src: url("${own}"); } @font-face { font-family: Far; src: url(https://example.org/f.woff); }` +
      ' @media print { h2 { color: green; } } :host { position: fixed; } ::slotted(p) { color: blue; }</style><link rel="stylesheet" href="' +
      own +
      '" media="x"><p>t</p>';
    const holder = document.createElement('div');
    holder.append(sanitizeBookMarkup(markup, resources));
    const style = holder.querySelector('style')!;
    expect(style.attributes).toHaveLength(0);
    const text = style.textContent!;
    expect(text).not.toMatch(/example\.org|@import|:host|slotted/);
    expect(text).toMatch(/p \{ color: red; \}/);
    expect(text).toMatch(/h1 \{ margin: 0/);
    expect(text).toContain(`i { background-image: url("${own}"); }`);
    expect(text).toMatch(/@media print \{ h2 \{ color: green; \} \}/);
    expect(holder.querySelector('link')!.outerHTML).toBe(`<link rel="stylesheet" href="${own}">`);
    // A sheet that keeps nothing goes altogether.
    expect(cleaned('<style>@import "https://example.org/a.css";</style>t')).toBe('t');
  });
});

describe('CSS values and links', () => {
  it.each([
    ['red', true],
    [`url("${own}")`, true],
    [`url(${own}) no-repeat`, true],
    ['url("https://example.org/a.png")', false],
    [`url("${own}"), url(//example.org/b)`, false],
    ['image-set("https://example.org/a.png" 1x)', false],
    ['-webkit-image-set(url(a.png) 1x)', false],
    ['cross-fade(url(a.png), red)', false],
    ['attr(data-x url)', false],
    ['"url(in a string)"', false],
  ])('%j stays in the book: %s', (value, expected) => {
    expect(isContainedValue(value, resources)).toBe(expected);
  });

  it('drops rules that reach outside or load, however the sheet is written', () => {
    expect(
      cleanStyleSheet('@namespace url(x); @page { margin: 0 } :HOST(p) { color: red } b { color: blue }', resources),
    ).toBe('b { color: blue; }');
  });

  it.each([
    ['filepos:0000000544', true],
    ['#note-1', true],
    ['filepos:', false],
    ['filepos:12x', false],
    ['# x', false],
    ['note.html#1', false],
  ])('%j is an in-book link: %s', (href, expected) => {
    expect(isBookLink(href)).toBe(expected);
  });
});
