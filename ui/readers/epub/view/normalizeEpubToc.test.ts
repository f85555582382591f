import { describe, expect, it, vi } from 'vitest';
import { buildHrefToTocId } from './buildHrefToTocId';
import { findChapterId } from './chapterLookup';
import { tocDepthLimit } from '../../contract';
import type { EpubNavEntry } from '../epubTypes';
import { normalizeEpubToc } from './normalizeEpubToc';

const entries: EpubNavEntry[] = [
  {
    id: 'ch1',
    href: 'text/ch1.xhtml',
    label: '  Beginning \n',
    subitems: [
      { id: 'ch1-a', href: 'text/ch1.xhtml#part-a', label: 'Part A', subitems: [] },
      { href: 'text/ch1b.xhtml', label: '   ' },
    ],
  },
  { id: false, href: 'text/ch2.xhtml', label: 'NCX without id', subitems: [] },
  { id: '', href: '', label: 42 },
  { label: 'No link' },
];

describe('normalizeEpubToc', () => {
  it('tells apart entries that share an id, across levels, leaving ids free for later entries', () => {
    const shared: EpubNavEntry[] = [
      { id: 'np', href: 'a.xhtml', label: 'A', subitems: [{ id: 'np', href: 'a.xhtml#x', label: 'A.1' }] },
      { id: 'np', href: 'b.xhtml', label: 'B' },
      { id: 'np-2', href: 'c.xhtml', label: 'C' },
      { id: false, href: 'd.xhtml', label: 'D' },
      { id: false, href: 'e.xhtml', label: 'E' },
    ];
    const items = normalizeEpubToc(shared, () => undefined);
    expect([items[0].id, items[0].children?.[0].id, ...items.slice(1).map((item) => item.id)]).toEqual([
      'np',
      'np-2',
      'np-3',
      'np-2-2',
      false,
      false,
    ]);
  });

  it('maps ids, labels, hrefs and children', () => {
    const items = normalizeEpubToc(entries, () => undefined);
    const shape = (list: typeof items): unknown =>
      list.map(({ id, label, href, children }) => ({ id, label, href, children: children && shape(children) }));
    expect(shape(items)).toEqual([
      {
        id: 'ch1',
        label: 'Beginning',
        href: 'text/ch1.xhtml',
        children: [
          { id: 'ch1-a', label: 'Part A', href: 'text/ch1.xhtml', children: undefined },
          { id: '1', label: 'Chapter 2', href: 'text/ch1b.xhtml', children: undefined },
        ],
      },
      { id: false, label: 'NCX without id', href: 'text/ch2.xhtml', children: undefined },
      { id: '', label: 'Chapter 3', href: '', children: undefined },
      { id: '3', label: 'No link', href: undefined, children: undefined },
    ]);
    expect('href' in items[3]).toBe(false);
    expect('children' in items[1]).toBe(false);
    expect('page' in items[0]).toBe(false);
  });

  it('navigates to the whole target, fragment included, and only to a non-empty one', () => {
    const display = vi.fn();
    const items = normalizeEpubToc(entries, display);
    items[0].children![0].navigate();
    expect(display).toHaveBeenCalledWith('text/ch1.xhtml#part-a');
    display.mockClear();
    items[2].navigate();
    items[3].navigate();
    expect(display).not.toHaveBeenCalled();
  });

  it('flattens levels past the limit into the deepest kept one, in order, without recursing', () => {
    let deep: EpubNavEntry[] = [];
    for (let i = 20_000; i-- > 0;) deep = [{ id: 'same', href: `s.xhtml#${i}`, label: `L${i}`, subitems: deep }];
    const items = normalizeEpubToc([...deep, { id: 'after', label: 'After' }], () => undefined);
    const rows: { label: string; depth: number; id: string | false }[] = [];
    const walk = (list: typeof items, depth: number) =>
      list.forEach((item) => {
        rows.push({ label: item.label, depth, id: item.id });
        if (item.children) walk(item.children, depth + 1);
      });
    walk(items, 0);
    expect(rows.map((row) => row.label)).toEqual([...Array.from({ length: 20_000 }, (_, i) => `L${i}`), 'After']);
    expect(Math.max(...rows.map((row) => row.depth))).toBe(tocDepthLimit - 1);
    expect(rows.slice(0, tocDepthLimit).map((row) => row.depth)).toEqual([...Array(tocDepthLimit).keys()]);
    expect(rows.at(-1)?.depth).toBe(0);
    expect(new Set(rows.map((row) => row.id)).size).toBe(rows.length);
    expect(rows[2].id).toBe('same-3');
  });

  it('gives an empty list for no entries', () => {
    expect(normalizeEpubToc([], () => undefined)).toEqual([]);
    expect(buildHrefToTocId([]).size).toBe(0);
  });
});

describe('buildHrefToTocId', () => {
  it('keeps the first item in pre-order for each content file', () => {
    const map = buildHrefToTocId(normalizeEpubToc(entries, () => undefined));
    expect([...map]).toEqual([
      ['text/ch1.xhtml', 'ch1'],
      ['text/ch1b.xhtml', '1'],
      ['text/ch2.xhtml', false],
    ]);
  });

  it('walks the children of an item without href', () => {
    const map = buildHrefToTocId(
      normalizeEpubToc([{ label: 'Part', subitems: [{ id: 'x', href: 'x.xhtml', label: 'X' }] }], () => undefined),
    );
    expect([...map]).toEqual([['x.xhtml', 'x']]);
  });
});

describe('findChapterId', () => {
  const map = new Map<string, string | false>([
    ['OEBPS/ch%201.xhtml', 'escaped'],
    ['text/chapter one.xhtml', 'decoded'],
    ['../other/ch3.xhtml', 'by-name'],
    ['ncx.xhtml', false],
    ['empty.xhtml', ''],
    ['nested/ncx.xhtml', 'shadowed'],
  ]);
  it.each([
    ['exact key', 'OEBPS/ch%201.xhtml', true, 'escaped'],
    ['fragment dropped', 'OEBPS/ch%201.xhtml#p3', true, 'escaped'],
    ['decoded key', 'text/chapter%20one.xhtml', true, 'decoded'],
    ['file name scan', 'ch3.xhtml', true, 'by-name'],
    ['file name scan across folders', 'EPUB/text/ch3.xhtml', true, 'by-name'],
    ['no scan when not asked', 'ch3.xhtml', false, null],
    ['a false id is no chapter, and the scan takes the first key ending with the name', 'ncx.xhtml', true, null],
    ['an empty id is no chapter', 'empty.xhtml', true, null],
    ['malformed escape skips the decoded lookup', 'bad%zz/ch3.xhtml', true, 'by-name'],
    ['no match', 'missing.xhtml', true, null],
  ])('%s', (_name, href, scan, expected) => {
    expect(findChapterId(map, href, scan)).toBe(expected);
  });
});
