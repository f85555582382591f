// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { boundSection, boundSectionMarkup, stillnessCss } from './sectionBounds';

const limits = { elements: 40, characters: 100 };

const section = (body: string, head = '') =>
  new DOMParser().parseFromString(
    `<html xmlns="http://www.w3.org/1999/xhtml"><head><title>T</title>${head}</head><body>${body}</body></html>`,
    'application/xhtml+xml',
  );

describe('boundSection', () => {
  it.each([
    ['elements', `<div><p>kept</p>${'<span>s</span>'.repeat(50)}</div><p>after</p>`],
    ['characters', `<p>kept</p><div><p>${'x'.repeat(100)}yz</p><p>after</p></div><p>after</p>`],
  ])('leaves out what lies past the bound of %s, keeping the markup before it whole', (bound, body) => {
    const doc = section(body);
    boundSection(doc, limits);
    const all = doc.getElementsByTagName('*').length;
    expect(all).toBeLessThanOrEqual(limits.elements + 1); // with the style element added
    expect(doc.body.textContent!.length).toBeLessThanOrEqual(limits.characters);
    expect(doc.body.textContent).toMatch(/^kept/);
    expect(doc.body.textContent).not.toMatch(/after/);
    expect(doc.querySelector('title')?.textContent).toBe('T');
    if (bound === 'characters') expect(doc.body.textContent).toBe('kept' + 'x'.repeat(limits.characters - 5));
    else expect(doc.body.lastElementChild?.localName).toBe('div');
  });

  it('leaves a section within the bounds as it is, but for its animations and filters', () => {
    const body =
      '<p style="color: red; animation: spin 1s infinite; filter: blur(40px)">Text</p>' +
      '<svg xmlns="http://www.w3.org/2000/svg"><filter id="f"><feGaussianBlur stdDeviation="90"/></filter>' +
      '<rect filter="url(#f)" width="10" height="10"><animate attributeName="x" dur="1s" repeatCount="indefinite"/></rect><set attributeName="y" to="1"/></svg>';
    const doc = section(body, '<style>p{color:blue}</style>');
    boundSection(doc);
    const p = doc.querySelector('p')!;
    expect(p.getAttribute('style')).toBe('color: red;');
    expect(doc.querySelector('rect')!.hasAttribute('filter')).toBe(false);
    expect(doc.querySelectorAll('animate, set')).toHaveLength(0);
    expect(doc.querySelector('filter')).not.toBeNull();
    // The stilling rules come before the book's own styles.
    expect([...doc.head.children].map((el) => el.textContent)).toEqual([stillnessCss, 'T', 'p{color:blue}']);
    expect(doc.body.textContent).toBe('Text');
  });
});

describe('boundSectionMarkup', () => {
  it('cuts markup past the limit before a tag and closes what is open, so that it still parses', () => {
    const head =
      '<?xml version="1.0"?><!-- a <comment> --><html xmlns="http://www.w3.org/1999/xhtml"><head><title>T</title></head><body>';
    const markup = `${head}<div class="a>b"><p>One<br/>two</p><p><![CDATA[<x>]]>${'<span>word</span> '.repeat(100)}</p></div></body></html>`;
    expect(boundSectionMarkup(markup, { characters: markup.length, elements: 200 })).toBe(markup);
    const cut = boundSectionMarkup(markup, { characters: head.length + 120, elements: 200 });
    expect(cut.length).toBeLessThan(head.length + 160);
    expect(cut).toMatch(/<\/span><\/p><\/div><\/body><\/html>$|<\/p><\/div><\/body><\/html>$/);
    const doc = new DOMParser().parseFromString(cut, 'application/xhtml+xml');
    expect(doc.querySelector('parsererror')).toBeNull();
    expect(doc.querySelector('p')?.textContent).toBe('Onetwo');
  });

  it('cuts before the start tag of the element past the limit', () => {
    const markup = `<html xmlns="http://www.w3.org/1999/xhtml"><head/><body><p>${'<span>w</span>'.repeat(50)}</p></body></html>`;
    const doc = new DOMParser().parseFromString(
      boundSectionMarkup(markup, { characters: markup.length, elements: 40 }),
      'application/xhtml+xml',
    );
    expect(doc.getElementsByTagName('*')).toHaveLength(40);
    expect(doc.querySelectorAll('span')).toHaveLength(36);
  });
});
