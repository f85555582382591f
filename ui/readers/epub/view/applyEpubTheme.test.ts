// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { ReaderSettings, Theme } from '../../../state/types';
import { applyEpubTheme, epubThemeCss, themeStyleId } from './applyEpubTheme';
import { luminance } from './luminance';

describe('luminance', () => {
  it.each([
    ['#f5f5f0', 0.9585],
    ['#1a1a1a', 0.102],
    ['#e8e4d9', 0.8939],
    ['#f0e6d2', 0.9047],
    ['#2d2d2d', 0.1765],
    ['#ffffff', 1],
    ['#d6eaf0', 0.8969],
    ['#808080', 0.50196],
    ['#7f7f7f', 0.49804],
    ['000000', 0],
  ])('%s -> %d', (color, expected) => {
    expect(luminance(color)).toBeCloseTo(expected, 4);
  });
});

const tail = '!important;background-color:transparent!important';

describe('epubThemeCss', () => {
  const cases: [string, Theme, ReaderSettings | undefined, string][] = [
    [
      'light theme, empty settings',
      'light',
      {},
      `html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;}body *{color:#1a1a1a${tail}}`,
    ],
    [
      'dark theme, no settings',
      'dark',
      undefined,
      `html,body{background-color:#1a1a1a!important;color:#e8e8e0!important;}body *{color:#e8e8e0${tail}}`,
    ],
    [
      'a light custom background in the dark theme gets dark text',
      'dark',
      { backgroundColor: '#ffffff' },
      `html,body{background-color:#ffffff!important;color:#1a1a1a!important;}body *{color:#1a1a1a${tail}}`,
    ],
    [
      'grey 80 counts as light',
      'dark',
      { backgroundColor: '#808080' },
      `html,body{background-color:#808080!important;color:#1a1a1a!important;}body *{color:#1a1a1a${tail}}`,
    ],
    [
      'grey 7f counts as dark',
      'light',
      { backgroundColor: '#7f7f7f' },
      `html,body{background-color:#7f7f7f!important;color:#e8e8e0!important;}body *{color:#e8e8e0${tail}}`,
    ],
    [
      'an empty font colour is derived from the background',
      'light',
      { fontColor: '' },
      `html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;}body *{color:#1a1a1a${tail}}`,
    ],
    [
      'a font colour wins over the background',
      'light',
      { fontColor: '#333333' },
      `html,body{background-color:#f5f5f0!important;color:#333333!important;}body *{color:#333333${tail}}`,
    ],
    [
      'font family alone',
      'light',
      { fontFamily: 'Georgia, serif' },
      'html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;font-family:Georgia, serif!important;}' +
        `body *{color:#1a1a1a${tail};font-family:Georgia, serif!important;}`,
    ],
    [
      'all three settings: face and spacing everywhere, the size on the root alone',
      'light',
      { fontFamily: 'serif', fontSize: 112.5, lineHeight: 1.6 },
      'html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;' +
        'font-family:serif!important;line-height:1.6!important;}html{font-size:112.5%!important}' +
        `body *{color:#1a1a1a${tail};font-family:serif!important;line-height:1.6!important;}`,
    ],
    [
      'line height 0 is left out; font size 110',
      'light',
      { fontSize: 110, lineHeight: 0 },
      'html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;}html{font-size:110%!important}' +
        `body *{color:#1a1a1a${tail}}`,
    ],
    [
      'font size 100 writes no size',
      'light',
      { fontSize: 100 },
      `html,body{background-color:#f5f5f0!important;color:#1a1a1a!important;}body *{color:#1a1a1a${tail}}`,
    ],
  ];
  it.each(cases)('%s', (_name, theme, settings, expected) => {
    expect(epubThemeCss(theme, settings)).toBe(expected);
  });

  it("scales the book's own root and body sizes when they are known", () => {
    expect(epubThemeCss('light', { fontSize: 130 }, { root: 10, body: 16 })).toContain(
      'html{font-size:13px!important}body{font-size:20.8px!important}',
    );
    expect(epubThemeCss('light', { fontSize: 100 }, { root: 10, body: 16 })).not.toContain('font-size');
  });
});

describe('applyEpubTheme', () => {
  it('keeps one style element, last in head, holding the latest text', () => {
    const doc = document.implementation.createHTMLDocument('section');
    doc.head.appendChild(doc.createElement('link'));
    applyEpubTheme(doc, 'light', {});
    doc.head.appendChild(doc.createElement('meta'));
    applyEpubTheme(doc, 'dark', { fontSize: 120 });
    const styles = doc.querySelectorAll(`#${themeStyleId}`);
    expect(styles).toHaveLength(1);
    expect(styles[0].tagName).toBe('STYLE');
    expect(styles[0].textContent).toBe(epubThemeCss('dark', { fontSize: 120 }));
    // Appended last at creation, and left in place afterwards.
    expect(styles[0].previousElementSibling?.tagName).toBe('LINK');
    expect(styles[0].nextElementSibling?.tagName).toBe('META');
  });

  it('themes nothing in a document without a head', () => {
    const doc = document.implementation.createDocument('http://www.w3.org/1999/xhtml', 'html', null);
    applyEpubTheme(doc, 'light', {});
    applyEpubTheme(doc, 'light', {});
    expect(doc.getElementById(themeStyleId)).toBeNull();
  });
});
