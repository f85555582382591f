// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { disarmSection, sectionPolicy } from './disarmSection';
import { sectionAsPage } from './sectionPage';

const ns =
  'xmlns="http://www.w3.org/1999/xhtml" xmlns:svg="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"';
const xhtml = (beforeHead: string, head: string, body: string) =>
  `<?xml version="1.0"?><html ${ns}>${beforeHead}<head><title>t</title>${head}</head><body><p>Kept text</p>${body}</body></html>`;

// As epub.js does it: parse by the file's kind, prepare, serialize; then read the text
// as the frame does (srcdoc is always HTML).
function prepared(source: string, type: DOMParserSupportedType): Document {
  const doc = new DOMParser().parseFromString(source, type);
  sectionAsPage(doc);
  disarmSection(doc);
  return new DOMParser().parseFromString(new XMLSerializer().serializeToString(doc), 'text/html');
}

function codeIn(doc: Document): string[] {
  const found: string[] = [];
  for (const element of Array.from(doc.querySelectorAll('*'))) {
    if (element.localName === 'script') found.push(`script: ${element.textContent}`);
    for (const attribute of Array.from(element.attributes)) {
      if (/^on/i.test(attribute.name)) found.push(`${attribute.name}=${attribute.value}`);
      if (/^\s*(javascript|vbscript):/i.test(attribute.value.replace(/[\t\n]/g, '')))
        found.push(`${attribute.name}=${attribute.value}`);
    }
    if (
      element.localName === 'meta' &&
      element.hasAttribute('http-equiv') &&
      element.getAttribute('content') !== sectionPolicy
    ) {
      found.push(`meta ${element.getAttribute('http-equiv')}`);
    }
  }
  return found;
}

describe('disarmSection', () => {
  it.each([
    { trick: 'a script before the head', source: xhtml('<script>x()</script>', '', '') },
    {
      trick: 'scripts in head and body, and an SVG script',
      source: xhtml('', '<script>x()</script>', '<script src="a.js"/><svg:svg><svg:script>x()</svg:script></svg:svg>'),
    },
    {
      trick: 'inline handlers',
      source: xhtml(
        '',
        '',
        '<p onclick="x()" ONMOUSEOVER="x()">h</p><img src="m.png" onerror="x()"/><svg:svg onload="x()"/>',
      ),
    },
    {
      trick: 'script URLs',
      source: xhtml(
        '',
        '',
        '<a href=" JavaScript:x()">a</a><a href="java&#9;script:x()">b</a><iframe src="vbscript:x"/><svg:a xlink:href="javascript:x()"/><svg:animate attributeName="href" to="javascript:x()"/>',
      ),
    },
    { trick: 'a refresh', source: xhtml('', '<meta http-equiv="refresh" content="0; url=http://example.com/"/>', '') },
    {
      trick: 'character data that ends a style early',
      source: xhtml('<style><![CDATA[</style><script>x()</script><style>]]></style>', '', ''),
    },
    {
      trick: 'a comment that ends a style early',
      source: xhtml('', '<style>p{}<!-- </style><script>x()</script> --></style>', '<!-- <script>x()</script> -->'),
    },
    { trick: 'a processing instruction', source: xhtml('', '', '<?x </title><script>x()</script>?>') },
  ])('leaves no code of $trick once the frame reads the section', ({ source }) => {
    const doc = prepared(source, 'application/xhtml+xml');
    expect(codeIn(doc)).toEqual([]);
    expect(doc.body.textContent).toContain('Kept text');
  });

  it('takes out a script that the HTML parser hoists into the head, and puts the policy first', () => {
    const doc = prepared(
      '<!DOCTYPE html><script>x()</script><html><head><title>t</title></head><body onload="x()"><p>Kept text</p></body></html>',
      'text/html',
    );
    expect(codeIn(doc)).toEqual([]);
    const first = doc.head.firstElementChild!;
    expect([first.localName, first.getAttribute('http-equiv'), first.getAttribute('content')]).toEqual([
      'meta',
      'Content-Security-Policy',
      sectionPolicy,
    ]);
  });

  it('keeps what the book needs: its styles, links, images, viewport and character data', () => {
    const doc = prepared(
      xhtml(
        '',
        '<meta name="viewport" content="width=600, height=800"/><style><![CDATA[p > a { color: red }]]></style>',
        '<a href="ch2.xhtml#n1">note</a><img src="images/a.png" alt="a"/>',
      ),
      'application/xhtml+xml',
    );
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute('content')).toBe('width=600, height=800');
    expect(doc.querySelector('style')?.textContent).toContain('p > a { color: red }');
    expect(doc.querySelector('a')?.getAttribute('href')).toBe('ch2.xhtml#n1');
    expect(doc.querySelector('img')?.getAttribute('src')).toBe('images/a.png');
    expect(doc.head.firstElementChild?.getAttribute('content')).toBe(sectionPolicy);
  });

  it('makes a head for a section without one', () => {
    const doc = prepared(
      `<?xml version="1.0"?><html ${ns}><body><p>Kept text</p><script>x()</script></body></html>`,
      'application/xhtml+xml',
    );
    expect(codeIn(doc)).toEqual([]);
    expect(doc.head.firstElementChild?.getAttribute('content')).toBe(sectionPolicy);
  });

  it.each([
    {
      shape: 'a head after the body',
      source: `<html ${ns}><body><p>Kept text</p></body><head><title>t</title></head></html>`,
      type: 'application/xhtml+xml',
    },
    {
      shape: 'text before the head',
      source: `<html ${ns}>words<head><title>t</title></head><body><p>Kept text</p></body></html>`,
      type: 'application/xhtml+xml',
    },
    {
      shape: 'two heads',
      source: `<html ${ns}><head><title>t</title></head><body><p>Kept text</p></body><head><style>p{color:red}</style></head></html>`,
      type: 'application/xhtml+xml',
    },
    { shape: 'a root that is no html', source: `<book><p>Kept text</p></book>`, type: 'application/xml' },
    {
      shape: 'an SVG document',
      source: `<svg xmlns="http://www.w3.org/2000/svg"><text>Kept text</text></svg>`,
      type: 'image/svg+xml',
    },
    {
      shape: 'an HTML head after the body',
      source: `<!DOCTYPE html><html><body><p>Kept text</p></body><head><title>t</title></head></html>`,
      type: 'text/html',
    },
  ] as const)('puts the policy first in the head the frame reads, for $shape', ({ source, type }) => {
    const doc = prepared(source, type);
    const first = doc.head.firstElementChild!;
    expect([first.localName, first.getAttribute('http-equiv'), first.getAttribute('content')]).toEqual([
      'meta',
      'Content-Security-Policy',
      sectionPolicy,
    ]);
    expect(doc.querySelectorAll('meta[http-equiv]')).toHaveLength(1);
    expect(doc.body.textContent).toContain('Kept text');
    expect(doc.querySelectorAll('head').length).toBe(1);
  });

  it('keeps the styles of every head', () => {
    const doc = prepared(
      `<html ${ns}><head><title>t</title></head><body><p>Kept text</p></body><head><style>p{color:red}</style></head></html>`,
      'application/xhtml+xml',
    );
    expect(doc.head.querySelector('style')?.textContent).toBe('p{color:red}');
    expect(doc.title).toBe('t');
  });
});
