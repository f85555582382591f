import { describe, expect, it, vi } from 'vitest';
import { buildOutline, resolveOutlinePage, type DestinationSource, type OutlineEntry } from './outline';

// Page references as PDF.js hands them out; `pages` maps a reference's num to its 0-based index.
const ref = (num: number) => ({ num, gen: 0 });

function fakeDocument(pages: Record<number, number>, named: Record<string, unknown[]> = {}) {
  const doc: DestinationSource = {
    getDestination: vi.fn(async (name: string) => named[name] ?? null),
    getPageIndex: vi.fn(async (target: unknown) => {
      const num = (target as { num?: unknown } | null)?.num;
      if (typeof num !== 'number' || !(num in pages)) throw new Error('Invalid pageIndex request.');
      return pages[num]!;
    }),
  };
  return doc;
}

describe('resolveOutlinePage', () => {
  const doc = fakeDocument({ 10: 0, 11: 4 }, { intro: [ref(11), { name: 'XYZ' }, 0, 0, null] });
  it.each([
    ['an explicit destination', [ref(10), { name: 'Fit' }], 1],
    ['a named destination', 'intro', 5],
    ['a name the document does not define', 'missing', 1],
    ['a page number instead of a reference', [3, { name: 'Fit' }], 1],
    ['an unknown reference', [ref(99)], 1],
    ['an empty destination', [], 1],
    ['no destination', null, 1],
  ])('%s', async (_name, dest, page) => {
    expect(await resolveOutlinePage(doc, dest)).toBe(page);
  });
});

describe('buildOutline', () => {
  // Pages: ref n is on page n (index n - 1).
  const doc = fakeDocument({ 1: 0, 3: 2, 12: 11, 20: 19 });

  it('numbers siblings first, labels untitled entries by position and sorts the page list', async () => {
    const outline: OutlineEntry[] = [
      { title: 'Intro', dest: [ref(3)], items: [] },
      {
        title: 'Part One',
        dest: [ref(12)],
        items: [
          { title: 'First steps', dest: [ref(12)], items: [] },
          { title: '', dest: 'nowhere', items: [] },
        ],
      },
      { title: 'End', dest: [ref(20)], items: [] },
    ];
    const showPage = vi.fn();
    const counter = { next: 0 };
    const { toc, byPage } = await buildOutline(doc, outline, counter, showPage);

    const shape = (items: typeof toc): unknown =>
      items.map(({ id, label, page, href, children }) => ({
        id,
        label,
        page,
        href,
        children: children && shape(children),
      }));
    expect(shape(toc)).toEqual([
      { id: '0', label: 'Intro', page: 3 },
      {
        id: '1',
        label: 'Part One',
        page: 12,
        children: [
          { id: '3', label: 'First steps', page: 12 },
          { id: '4', label: 'Section 2', page: 1 },
        ],
      },
      { id: '2', label: 'End', page: 20 },
    ]);
    expect(counter.next).toBe(5);
    // The unresolvable entry is listed at page 1; the parent precedes its sub-chapter on page 12.
    expect(byPage).toEqual([
      { id: '4', page: 1 },
      { id: '0', page: 3 },
      { id: '1', page: 12 },
      { id: '3', page: 12 },
      { id: '2', page: 20 },
    ]);
  });

  it('navigates by resolving the destination again', async () => {
    const named: Record<string, unknown[]> = { ch: [ref(3)] };
    const moving = fakeDocument({ 3: 2, 20: 19 }, named);
    const showPage = vi.fn();
    const { toc } = await buildOutline(moving, [{ title: 'Chapter', dest: 'ch' }], { next: 0 }, showPage);
    expect(toc[0]!.page).toBe(3);

    named.ch = [ref(20)];
    toc[0]!.navigate();
    await vi.waitFor(() => expect(showPage).toHaveBeenCalledWith(20));
  });
});
