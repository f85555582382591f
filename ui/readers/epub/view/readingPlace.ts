// The reader's place in an EPUB: the first text shown when the reader last moved. epub.js takes
// a page's start as its place and re-displays that after every new layout, so each new layout
// (a resize, other settings, a face that loads after the section was measured) can land a page
// earlier. The place is kept instead, until the reader turns a page or follows a link.

import { compareCfis } from '../epubjs';
import type { EpubLocation } from '../epubTypes';

export interface ReadingPlace {
  /** What was last displayed to be kept on the page (a CFI, or a chapter's href), until the reader moves. */
  held: string | null;
  /** The place as a CFI: what is saved and shown again after a new layout. */
  cfi: string | null;
  /** How often the held place has been shown again because a layout missed it. */
  retries: number;
}

export const createReadingPlace = (): ReadingPlace => ({ held: null, cfi: null, retries: 0 });

/** Holds `target` (null: lets go) as the place to keep on the page. */
export function holdPlace(place: ReadingPlace, target: string | null): void {
  place.held = target;
  place.retries = 0;
}

/** Times a held place is shown again when a section's layout misses it, before the page shown is taken. */
const retryLimit = 2;

export interface PlacedLocation extends EpubLocation {
  end?: { cfi?: string };
}

const isCfi = (target: string) => target.startsWith('epubcfi(');

/** The page of `location` shows `cfi`. */
function pageHolds(location: PlacedLocation, cfi: string): boolean {
  const start = location.start?.cfi;
  const end = location.end?.cfi;
  if (!start || !end) return false;
  try {
    return compareCfis(start, cfi) <= 0 && compareCfis(cfi, end) <= 0;
  } catch {
    return false;
  }
}

const sectionOf = (cfi: string) => cfi.split('!')[0];

/**
 * The page shown in the held place's section misses it: the section was measured before its layout
 * was final (a face or an image still loading), so the place is to be shown again. Counts the retry.
 */
export function placeMissed(place: ReadingPlace, location: PlacedLocation): boolean {
  const held = place.held;
  const start = location.start?.cfi;
  if (held === null || !isCfi(held) || !start || !location.end?.cfi) return false;
  if (sectionOf(held) !== sectionOf(start)) return false;
  if (pageHolds(location, held) || place.retries >= retryLimit) return false;
  place.retries++;
  return true;
}

/**
 * The place after a relocation: a held CFI stays while the page shows it; any other relocation
 * is the reader's own move (a page turn, a link, a chapter), and its page's start becomes the place.
 */
export function placeAfterRelocation(place: ReadingPlace, location: PlacedLocation): string | null {
  const start = location.start?.cfi ?? null;
  const held = place.held;
  if (held !== null && isCfi(held) && pageHolds(location, held)) {
    place.cfi = held;
  } else {
    holdPlace(place, null);
    place.cfi = start;
  }
  return place.cfi;
}

interface ResizingRendition {
  location?: EpubLocation | null;
  display(target?: string): Promise<unknown>;
  emit(event: string, ...args: unknown[]): void;
  onResized(size: { width: number; height: number }, cfi?: string): void;
}

/**
 * After a resize epub.js shows the page that holds the start of the page shown before; this shows
 * the one that holds the place. Set before the rendition starts, which binds the handler.
 */
export function keepPlaceOnResize(rendition: object, place: ReadingPlace): void {
  const resizing = rendition as ResizingRendition;
  resizing.onResized = function (size, cfi) {
    this.emit('resized', { width: size.width, height: size.height }, cfi);
    const target = cfi || place.cfi || this.location?.start?.cfi;
    if (!this.location?.start || !target) return;
    holdPlace(place, target);
    void this.display(target);
  };
}
