// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { markSectionLanguage, sectionTitle } from './sectionAccessibility';

// Sections as the view gets them: parsed as HTML, so xml:lang is a plain attribute.
const section = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('markSectionLanguage', () => {
  it.each([
    ['xml:lang on the root', '<html xml:lang="ar"><body><p>x</p></body></html>', {}, 'ar', null],
    ['lang wins over xml:lang', '<html lang="fr" xml:lang="de"><body></body></html>', {}, 'fr', null],
    ['the body language', '<html><body xml:lang="fr-CA" dir="rtl"></body></html>', {}, 'fr-CA', 'rtl'],
    [
      'the package language and direction',
      '<html><body></body></html>',
      { language: 'ar', direction: 'rtl' },
      'ar',
      'rtl',
    ],
    ['the section own direction stays', '<html dir="ltr"><body></body></html>', { direction: 'rtl' }, null, 'ltr'],
    ['a malformed tag is no language', '<html xml:lang="a b"><body></body></html>', { language: '<x>' }, null, null],
  ])('%s', (_, html, book, lang, dir) => {
    const doc = section(html);
    markSectionLanguage(doc, book);
    expect([doc.documentElement.getAttribute('lang'), doc.documentElement.getAttribute('dir')]).toEqual([lang, dir]);
  });
});

describe('sectionTitle', () => {
  it.each([
    ['the chapter entry', '<title>ch001.xhtml</title><h1>Heading</h1>', 'The Arrival', 'The Arrival'],
    ['the first heading', '<title>ch001.xhtml</title><h2> The   Boat </h2>', null, 'The Boat'],
    ['the document title', '<title>Letters</title><p>x</p>', null, 'Letters'],
    ['no file name', '<title>ch001.xhtml</title><p>x</p>', null, undefined],
  ])('%s', (_, html, label, title) => {
    expect(sectionTitle(section(`<html><head></head><body>${html}</body></html>`), label)).toBe(title);
  });
});
