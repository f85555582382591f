// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { keepRightToLeftFrameWidth } from './pageColumns';

describe('keepRightToLeftFrameWidth', () => {
  it.each([
    ['rtl', 'fit-content'],
    ['ltr', ''],
  ])('a %s root is given the width %j', (direction, width) => {
    const doc = document.implementation.createHTMLDocument('section');
    // jsdom computes styles only for a document in a window: the page's own stands in.
    document.documentElement.style.direction = direction;
    keepRightToLeftFrameWidth(document);
    expect(document.documentElement.style.getPropertyValue('width')).toBe(width);
    document.documentElement.removeAttribute('style');
    keepRightToLeftFrameWidth(doc); // no window: nothing to measure, nothing changed
    expect(doc.documentElement.getAttribute('style')).toBeNull();
  });
});
