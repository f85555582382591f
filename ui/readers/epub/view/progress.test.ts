import { describe, expect, it } from 'vitest';
import { locationPercentage, seedPercentage } from './percentage';
import { locationsProgressText, relocationProgressText } from './progressText';

describe('locationPercentage', () => {
  it.each([
    [0, 101, 0],
    [50, 101, 50],
    [100, 101, 100],
    [1, 9, 13], // 12.5 rounds up
    [-1, 10, 0],
    [Number.NaN, 10, 0],
    [undefined, 10, 0],
    ['3', 10, 0],
    [0, 1, 100],
  ])('index %s of %d locations -> %d', (index, count, expected) => {
    expect(locationPercentage(index, count)).toBe(expected);
  });
});

describe('seedPercentage', () => {
  it.each([
    ['37%', 37],
    ['3 / 12 · 45%', 45],
    ['Page 3 of 10 · 20%', 20],
    ['3 / 12', undefined],
    ['', undefined],
    [null, undefined],
    [undefined, undefined],
  ])('%j -> %s', (text, expected) => {
    expect(seedPercentage(text)).toBe(expected);
  });
});

describe('progress texts', () => {
  it.each([
    [{ page: 3, total: 12 }, 37, '3 / 12 · 37%'],
    [{ page: 3, total: 12 }, undefined, '3 / 12'],
    [{ page: 1, total: 12 }, 0, '1 / 12'],
    [{ page: 0, total: 12 }, 37, '37%'],
    [undefined, 37, '37%'],
    [{ page: 0, total: 0 }, 0, ''],
    [undefined, undefined, ''],
  ])('relocation %j with %s -> %j', (displayed, percentage, expected) => {
    expect(relocationProgressText(displayed, percentage)).toBe(expected);
  });

  it.each([
    [{ page: 1, total: 12 }, 0, '1 / 12 · 0%'],
    [{ page: 5, total: 9 }, 100, '5 / 9 · 100%'],
    [undefined, 0, '0%'],
    [{ page: 2, total: 0 }, 40, '40%'],
  ])('after generation %j with %d -> %j', (displayed, percentage, expected) => {
    expect(locationsProgressText(displayed, percentage)).toBe(expected);
  });
});
