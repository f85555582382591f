// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { tocDepthLimit } from '../../contract';
import type { EpubNavEntry } from '../epubTypes';
import { readNavToc } from './readNavToc';
import { readNcxToc } from './readNcxToc';

type Shape = { id: unknown; label: string; href: unknown; sub?: Shape[] };
const shape = (entries: readonly EpubNavEntry[]): Shape[] =>
  entries.map((e) => ({
    id: e.id,
    label: String(e.label).trim(),
    href: e.href,
    ...(e.subitems && e.subitems.length > 0 ? { sub: shape(e.subitems) } : {}),
  }));

const ncx = (navMap: string, prologue = '') =>
  `<?xml version="1.0"?>${prologue}<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><head/><navMap>${navMap}</navMap></ncx>`;
const point = (id: string | null, label: string, src: string, inner = '') =>
  `<navPoint${id === null ? '' : ` id="${id}"`}><navLabel><text>${label}</text></navLabel><content src="${src}"/>${inner}</navPoint>`;

const nav = (ol: string) =>
  `<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>t</title></head><body>` +
  `<nav epub:type="landmarks"><ol><li><a href="x.xhtml">Landmark</a></li></ol></nav><nav epub:type="toc"><h1>Contents</h1>${ol}</nav></body></html>`;

/** `depth` entries, each inside the one before. */
function deepNcx(depth: number): string {
  return ncx(
    Array.from(
      { length: depth },
      (_, i) => `<navPoint id="d${i}"><navLabel><text>L${i}</text></navLabel><content src="s.xhtml#${i}"/>`,
    ).join('') + '</navPoint>'.repeat(depth),
  );
}
function deepNav(depth: number): string {
  return nav(
    '<ol>' +
      Array.from({ length: depth }, (_, i) => `<li><a href="s.xhtml#${i}">L${i}</a><ol>`).join('') +
      '</ol></li>'.repeat(depth) +
      '</ol>',
  );
}

/** The labels by level: how many entries each depth holds. */
function levels(entries: readonly EpubNavEntry[]): number[] {
  const counts: number[] = [];
  let list = entries;
  for (let depth = 0; list.length > 0; depth++) {
    counts.push(list.length);
    list = list.flatMap((e) => e.subitems ?? []);
  }
  return counts;
}

describe('reading the navigation from its text', () => {
  it('reads NCX navPoints with their nesting, repeated ids and ids left out', () => {
    const toc = readNcxToc(
      ncx(
        point('a', 'One', 'one.xhtml', point('a', 'One &amp; a half', 'one.xhtml#half')) +
          point(null, ' Two ', 'two.xhtml'),
      ),
    );
    expect(shape(toc)).toEqual([
      { id: 'a', label: 'One', href: 'one.xhtml', sub: [{ id: 'a', label: 'One & a half', href: 'one.xhtml#half' }] },
      { id: false, label: 'Two', href: 'two.xhtml' },
    ]);
  });

  it('reads the toc nav as epub.js does: first link else span, id from li or href, no entry without either', () => {
    const toc = readNavToc(
      nav(
        '<ol><li id="c1"><span>Part</span><a href="one.xhtml">One <em>first</em></a><ol><li><a href="one.xhtml#s">Scene</a></li></ol></li>' +
          '<li><span>Heading only</span></li><li><p>nothing</p><ol><li><a href="lost.xhtml">Lost</a></li></ol></li></ol>',
      ),
    );
    expect(shape(toc)).toEqual([
      {
        id: 'c1',
        label: 'One first',
        href: 'one.xhtml',
        sub: [{ id: 'one.xhtml#s', label: 'Scene', href: 'one.xhtml#s' }],
      },
      { id: '', label: 'Heading only', href: '' },
    ]);
  });

  it('falls back to the engine parser for markup the scan refuses', () => {
    const toc = readNcxToc(ncx(point('a', 'One', 'one.xhtml'), '<!DOCTYPE ncx [ <!ELEMENT ncx ANY> ]>'));
    expect(shape(toc)).toEqual([{ id: 'a', label: 'One', href: 'one.xhtml' }]);
  });

  it.each([
    ['NCX', readNcxToc, deepNcx],
    ['navigation document', readNavToc, deepNav],
  ])('flattens a %s nested 10,000 deep past the limit, keeping every entry in order', (_, read, make) => {
    const toc = read(make(10_000));
    const counts = levels(toc);
    expect(counts).toEqual([...Array(tocDepthLimit - 1).fill(1), 10_000 - (tocDepthLimit - 1)]);
    const last = toc.flatMap(function all(e): EpubNavEntry[] {
      return [e, ...(e.subitems ?? []).flatMap(all)];
    });
    expect(last.map((e) => e.label)).toEqual(Array.from({ length: 10_000 }, (_, i) => `L${i}`));
  });

  it('reads 100,000 entries', () => {
    const toc = readNcxToc(
      ncx(Array.from({ length: 100_000 }, (_, i) => point('same', `E${i}`, `s${i % 50}.xhtml`)).join('')),
    );
    expect(toc.length).toBe(100_000);
    expect(toc[99_999]).toMatchObject({ id: 'same', label: 'E99999', href: 's49.xhtml' });
  });
});
