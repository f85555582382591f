/** Every section starts with an empty anchor whose id is this prefix and the section's id. */
const anchorPrefix = 'chapter-';
export const anchorSelector = "[id^='chapter-']";

/** A section start counts as reached this far below the top of the view. */
const reachedMarginPx = 80;

export interface AnchorTop {
  /** The anchor element's id, "chapter-" and the section's id. */
  id: string;
  /** Its offset from the top of its offset parent; fixed while scrolling. */
  top: number;
}

export function anchorId(sectionId: string): string {
  return anchorPrefix + sectionId;
}

/**
 * The section whose anchor is the lowest one reached at `scrollOffset` (the first of several at
 * that offset), or null when none is reached. `anchors` are in document order.
 */
export function currentSectionId(anchors: readonly AnchorTop[], scrollOffset: number): string | null {
  const limit = scrollOffset + reachedMarginPx;
  let best: AnchorTop | null = null;
  for (const anchor of anchors) {
    if (anchor.top <= limit && (best === null || anchor.top > best.top)) best = anchor;
  }
  return best === null ? null : best.id.replace(anchorPrefix, '');
}
