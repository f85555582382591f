// The stored place of a book that goes into the column a step at a time: the place is a share of
// the whole column's scroll range, known only once every section is in. Until then the range is
// estimated from the sections in (their height for their share of the text): the column stays
// hidden until the estimated place is among them, is scrolled there, and is kept there as the
// estimate firms up, until the exact place once the last section is in, which is kept as the
// column settles. A move of the reader's own ends the restoring: from then on the place is theirs.
import type { MutableRefObject } from 'react';
import { scrollRange } from './scrollProgress';

/** What the reader does to move the column, which ends the restoring. */
const readerMoves = ['wheel', 'pointerdown', 'touchstart', 'keydown'] as const;

export class PlaceRestore {
  private placed = false;
  private ended = false;
  private readonly stops: (() => void)[] = [];

  /** `percentage`: the stored place, from 0 to 100. */
  constructor(
    private readonly container: HTMLElement,
    private readonly fraction: MutableRefObject<number>,
    private readonly percentage: number,
  ) {
    const moved = () => this.end();
    for (const type of readerMoves) {
      const target = type === 'keydown' ? window : container;
      target.addEventListener(type, moved, { passive: true, capture: true });
      this.stops.push(() => target.removeEventListener(type, moved, { capture: true }));
    }
  }

  /**
   * The book's first sections are in, in place of what the column showed: a place past the
   * start is shown first, so the column stays hidden until it is there.
   */
  begin(): void {
    if (this.percentage > 0 && !this.ended) this.container.style.visibility = 'hidden';
  }

  /** Whether the reader has moved the column, or the restore is over. */
  get done(): boolean {
    return this.ended;
  }

  /**
   * After a step: `share` of the text is in (0 to 1, 1 with the last section). Scrolls to the
   * place by the estimate once it lies within what is in, and keeps it there.
   */
  step(share: number): void {
    if (this.ended) return;
    const { container } = this;
    const inHeight = container.scrollHeight;
    const restHeight = share > 0 && share < 1 ? (inHeight * (1 - share)) / share : 0;
    const range = inHeight + restHeight - container.clientHeight;
    const target = (this.percentage / 100) * Math.max(0, range);
    // The place's view is in, or nothing more comes.
    if (share >= 1 || target + container.clientHeight <= inHeight) {
      if (range > 0) container.scrollTop = target;
      this.fraction.current = this.percentage / 100;
      this.show();
    }
    if (share >= 1) this.keep();
  }

  /**
   * Once the whole book is in: the place stays the same share of the range while the column or
   * the book changes size (a bar shown around it, an image in), until the reader moves.
   */
  private keep(): void {
    if (typeof ResizeObserver === 'undefined') {
      this.end();
      return;
    }
    const observer = new ResizeObserver(() => {
      if (this.ended) return;
      const range = scrollRange(this.container);
      if (range > 0) this.container.scrollTop = (this.percentage / 100) * range;
    });
    observer.observe(this.container);
    const content = this.container.firstElementChild;
    if (content) observer.observe(content);
    this.stops.push(() => observer.disconnect());
  }

  /** Ends the restoring where the column is; shows it. */
  end(): void {
    if (this.ended) return;
    this.ended = true;
    this.show();
    for (const stop of this.stops) stop();
  }

  private show(): void {
    if (this.placed) return;
    this.placed = true;
    this.container.style.removeProperty('visibility');
  }
}
