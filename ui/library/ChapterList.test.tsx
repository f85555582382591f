// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { tocDepthLimit, type TocItem } from '../readers/contract';
import { ChapterList } from './ChapterList';

afterEach(cleanup);

const flat = (count: number): TocItem[] =>
  Array.from({ length: count }, (_, i) => ({ id: `c${i}`, label: `Chapter ${i}`, navigate: vi.fn() }));

/** `depth` entries, each the only child of the one before. */
function chain(depth: number): TocItem[] {
  let items: TocItem[] = [];
  for (let i = depth; i-- > 0;) items = [{ id: `d${i}`, label: `Level ${i}`, navigate: () => {}, children: items }];
  return items;
}

const labels = () => [...document.querySelectorAll('.chapter-item')].map((el) => el.textContent);
const focused = () => document.activeElement?.textContent;
const key = (name: string, init: object = {}) => fireEvent.keyDown(document.activeElement!, { key: name, ...init });
const nesting = (el: Element) => {
  let count = 0;
  for (let at = el.closest('ul.chapter-list'); at; at = at.parentElement?.closest('ul.chapter-list') ?? null) count++;
  return count;
};

/** Gives the panel a laid-out size (jsdom lays nothing out) and scrolls it. */
function sizePanel(height: number) {
  const panel = document.querySelector<HTMLElement>('.chapter-panel')!;
  let top = 0;
  Object.defineProperty(panel, 'clientHeight', { configurable: true, get: () => height });
  Object.defineProperty(panel, 'scrollTop', {
    configurable: true,
    get: () => top,
    set: (value: number) => {
      top = value;
    },
  });
  return {
    panel,
    scrollTo(value: number) {
      top = value;
      fireEvent.scroll(panel);
    },
  };
}

describe('ChapterList at any length', () => {
  it('makes only the entries in view of 100,000, and those of wherever the panel is scrolled to', () => {
    render(<ChapterList items={flat(100_000)} currentChapterId="c50010" />);
    expect(document.querySelectorAll('.chapter-item').length).toBeLessThanOrEqual(60);
    const { scrollTo } = sizePanel(300);
    act(() => scrollTo(50_000 * 30));
    const shown = labels();
    expect(shown.length).toBeLessThan(40);
    expect(shown).toContain('Chapter 50000');
    expect(shown).toContain('Chapter 50009');
    expect(document.querySelector('.chapter-item.current')?.textContent).toBe('Chapter 50010');
    // The list keeps the whole height, so the scroll bar spans every entry.
    const list = document.querySelector<HTMLElement>('ul.chapter-list')!;
    const first = Number(shown[0]!.split(' ')[1]);
    expect(parseFloat(list.style.paddingTop)).toBe(first * 30);
    expect(parseFloat(list.style.paddingTop) + parseFloat(list.style.paddingBottom) + shown.length * 30).toBe(
      100_000 * 30,
    );
    expect(list.children[0].getAttribute('aria-posinset')).toBe(String(first + 1));
    expect(list.children[0].getAttribute('aria-setsize')).toBe('100000');
  });

  it('moves by Tab, Shift+Tab, the arrows, Home and End across entries not yet made, and opens with Enter', () => {
    const items = flat(100_000);
    render(<ChapterList items={items} currentChapterId={null} />);
    document.querySelector<HTMLElement>('.chapter-item')!.focus();
    for (let i = 0; i < 70; i++) key('Tab');
    expect(focused()).toBe('Chapter 70');
    key('Tab', { shiftKey: true });
    key('ArrowUp');
    expect(focused()).toBe('Chapter 68');
    key('End');
    expect(focused()).toBe('Chapter 99999');
    // Tab past the last entry leaves the list to the page.
    expect(fireEvent.keyDown(document.activeElement!, { key: 'Tab' })).toBe(true);
    key('Enter');
    expect(items[99_999].navigate).toHaveBeenCalledTimes(1);
    key('Home');
    key('ArrowDown');
    expect(focused()).toBe('Chapter 1');
  });

  it('keeps the focus in the panel when the focused entry scrolls away, and goes on from it', () => {
    render(<ChapterList items={flat(1_000)} currentChapterId={null} />);
    const { panel, scrollTo } = sizePanel(300);
    act(() => scrollTo(0));
    document.querySelectorAll<HTMLElement>('.chapter-item')[3].focus();
    act(() => scrollTo(600 * 30));
    expect(labels()).not.toContain('Chapter 3');
    expect(document.activeElement).toBe(panel);
    key('ArrowDown');
    expect(focused()).toBe('Chapter 4');
    expect(panel.scrollTop).toBe(4 * 30);
  });

  it('nests a window that starts inside a chapter under that chapter, and flattens levels past the limit', () => {
    const deep = chain(5_000);
    render(<ChapterList items={deep} currentChapterId={null} />);
    const { scrollTo } = sizePanel(300);
    act(() => scrollTo(4_000 * 30));
    const shown = [...document.querySelectorAll('.chapter-item')];
    expect(shown[0].textContent).toBe(`Level ${4_000 - 10}`);
    expect(shown.every((el) => nesting(el) === tocDepthLimit)).toBe(true);
    act(() => scrollTo(0));
    const top = [...document.querySelectorAll('.chapter-item')];
    expect(top.slice(0, tocDepthLimit + 1).map(nesting)).toEqual([
      ...Array.from({ length: tocDepthLimit }, (_, i) => i + 1),
      tocDepthLimit,
    ]);
    const lists = [...document.querySelectorAll<HTMLElement>('ul.chapter-list')];
    expect(lists.slice(0, 3).map((ul) => ul.style.paddingLeft)).toEqual(['', '0.75rem', '0.75rem']);
  });
});
