import { describe, expect, it } from 'vitest';
import { currentChapterId } from './currentChapter';
import { documentTitle } from './documentTitle';
import { fitScale } from './pageFit';
import { clampPage, startPage } from './pages';
import { pageInfoText, pageProgress } from './progressText';

describe('pageProgress', () => {
  it.each([
    [1, 3, 'Page 1 of 3 \u00b7 33%', 33],
    [2, 3, 'Page 2 of 3 \u00b7 67%', 67],
    [3, 3, 'Page 3 of 3 \u00b7 100%', 100],
    [1, 8, 'Page 1 of 8 \u00b7 13%', 13], // 12.5 rounds up
    [1, 200, 'Page 1 of 200 \u00b7 1%', 1], // 0.5 rounds up
    [1, 1000, 'Page 1 of 1000 \u00b7 0%', 0],
  ])('page %i of %i', (page, count, text, percentage) => {
    expect(pageProgress(page, count)).toEqual({
      text,
      percentage,
      detail: { currentPage: page, totalPages: count },
    });
  });

  it('shows the page alone without a percentage', () => {
    expect(pageInfoText(4, 12)).toBe('Page 4 of 12');
  });
});

describe('fitScale', () => {
  const letter = { width: 612, height: 792 };
  it.each([
    ['fits the height', { width: 1048, height: 840 }, letter, 792 / 792],
    ['fits the width', { width: 354, height: 2000 }, letter, 306 / 612],
    ['enlarges at most 3 times', { width: 5000, height: 5000 }, { width: 100, height: 100 }, 3],
    ['shrinks at most to 0.3', { width: 100, height: 100 }, letter, 0.3],
    ['an area smaller than its padding', { width: 0, height: 0 }, letter, 0.3],
    // 14400 pt square, the largest page a PDF states without a user unit: 0.3 would be 18.7 M pixels.
    ['a huge page within the canvas bound', { width: 800, height: 600 }, { width: 14400, height: 14400 }, 4096 / 14400],
  ])('%s', (_name, area, page, scale) => {
    expect(fitScale(area, page)).toBeCloseTo(scale, 10);
  });
});

describe('page numbers', () => {
  it.each([
    [0, 5, 1],
    [1, 5, 1],
    [5, 5, 5],
    [6, 5, 5],
    [-3, 5, 1],
    [2, 0, 1], // no document has given a count yet
  ])('clampPage(%i, %i) is %i', (page, count, expected) => {
    expect(clampPage(page, count)).toBe(expected);
  });

  it.each([
    [40, 300, 40],
    [300, 300, 300],
    [301, 300, 1],
    [0, 300, 1],
    [-2, 300, 1],
    [2.5, 300, 1],
    ['40', 300, 1],
    [undefined, 300, 1],
  ] as const)('startPage(%j, %i) is %i', (stored, count, expected) => {
    expect(startPage(stored, count)).toBe(expected);
  });
});

describe('currentChapterId', () => {
  // A chapter and its first sub-chapter on page 12, the next chapter on page 20.
  const byPage = [
    { id: '0', page: 3 },
    { id: '1', page: 12 },
    { id: '3', page: 12 },
    { id: '4', page: 15 },
    { id: '2', page: 20 },
  ];
  it.each([
    [1, null],
    [3, '0'],
    [11, '0'],
    [12, '3'],
    [14, '3'],
    [15, '4'],
    [19, '4'],
    [20, '2'],
    [500, '2'],
  ])('on page %i: %s', (page, id) => {
    expect(currentChapterId(byPage, page)).toBe(id);
  });
});

describe('documentTitle', () => {
  it.each([
    [{ Title: 'Field Notes' }, 'Field Notes'],
    [{ Title: '' }, ''],
    [{}, 'PDF Document'],
    [{ Title: 7 }, 'PDF Document'],
    [null, 'PDF Document'],
  ])('%j gives %j', (info, title) => {
    expect(documentTitle(info)).toBe(title);
  });
});
