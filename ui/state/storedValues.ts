// Stored values as the page uses them. A value of the wrong kind (a hand-edited
// file) reads as the key's default or as a missing entry; nothing here throws.

import type { BookMeta, ReaderSettings } from './types';

export type JsonMap = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonMap {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The map, or the empty map for anything else. */
export function asMap(value: unknown): JsonMap {
  return isRecord(value) ? value : {};
}

/** The map's own entry for key (never an inherited member). */
export function entryOf(map: JsonMap, key: string): unknown {
  return Object.hasOwn(map, key) ? map[key] : undefined;
}

/** A percentage from 0 to 100; anything else is missing. */
export function fitPercentage(value: unknown): number | undefined {
  return typeof value === 'number' && value >= 0 && value <= 100 ? value : undefined;
}

/** A page count or page number: a finite whole number from 0 up; anything else is missing. */
export function fitPageCount(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : undefined;
}

/** A finite number; anything else is missing. */
export function fitFinite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The record's fields that fit; a field that does not is missing (the file keeps it until the field is written). */
export function asBookMeta(value: unknown): BookMeta | undefined {
  if (!isRecord(value)) return undefined;
  const meta: BookMeta = {};
  if (typeof value.title === 'string') meta.title = value.title;
  const percentage = fitPercentage(value.percentage);
  if (percentage !== undefined) meta.percentage = percentage;
  const totalPages = fitPageCount(value.totalPages);
  if (totalPages !== undefined) meta.totalPages = totalPages;
  return meta;
}

/** The settings fields of the right kind; anything else gives the empty record. */
export function asReaderSettings(value: unknown): ReaderSettings {
  const settings: ReaderSettings = {};
  if (!isRecord(value)) return settings;
  for (const field of ['backgroundColor', 'fontColor', 'fontFamily'] as const) {
    const text = value[field];
    if (typeof text === 'string') settings[field] = text;
  }
  for (const field of ['fontSize', 'lineHeight'] as const) {
    const number = value[field];
    if (typeof number === 'number') settings[field] = number;
  }
  return settings;
}

/** A copy through JSON: what the caller gets can never be the stored object. */
export function jsonCopy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}
