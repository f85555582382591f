import { describe, expect, it } from 'vitest';
import { createReadingPlace, placeAfterRelocation, placeMissed } from './readingPlace';

const page = { start: { cfi: 'epubcfi(/6/6!/4/2/4/10/1:225)' }, end: { cfi: 'epubcfi(/6/6!/4/2/6/6/1:289)' } };

describe('placeAfterRelocation', () => {
  it.each([
    [
      'a held place the page shows stays',
      'epubcfi(/6/6!/4/2/4/12/1:40)',
      'epubcfi(/6/6!/4/2/4/12/1:40)',
      'epubcfi(/6/6!/4/2/4/12/1:40)',
    ],
    ['a held place at the page start stays', page.start.cfi, page.start.cfi, page.start.cfi],
    ['a held place before the page is let go', 'epubcfi(/6/6!/4/2/4/10/1:100)', page.start.cfi, null],
    ['a held place in another section is let go', 'epubcfi(/6/8!/4/2/1:0)', page.start.cfi, null],
    ['a chapter href is let go for the page start', 'text/ch002.xhtml#part-2-3', page.start.cfi, null],
    ['nothing held: the page start', null, page.start.cfi, null],
  ])('%s', (_, held, cfi, stillHeld) => {
    const place = { ...createReadingPlace(), held };
    expect(placeAfterRelocation(place, page)).toBe(cfi);
    expect({ held: place.held, cfi: place.cfi }).toEqual({ held: stillHeld, cfi });
  });
});

describe('placeMissed', () => {
  it.each([
    ['a page before the held place in its section', 'epubcfi(/6/6!/4/2/8/2/1:0)', [true, true, false]],
    ['the page that shows it', 'epubcfi(/6/6!/4/2/4/12/1:40)', [false]],
    ['a place in another section (the reader moved)', 'epubcfi(/6/8!/4/2/1:0)', [false]],
    ['a chapter href', 'text/ch002.xhtml', [false]],
  ])('%s', (_, held, answers) => {
    const place = { ...createReadingPlace(), held };
    // Shown again at most twice; then the page shown is taken.
    expect(answers.map(() => placeMissed(place, page))).toEqual(answers);
  });
});
