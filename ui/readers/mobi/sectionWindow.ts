// Sections far from the view leave the render tree: their content waits outside the document
// and the section element stays, held at exactly the height it was laid out at, so the scroll
// range, every anchor's offset and so every place and chapter start stay as they were. A
// section comes back as it nears the view. The engine's layout of a whole book in one column
// is the largest share of the memory a big book takes.
import type { MutableRefObject } from 'react';
import { afterNextFrame } from '../afterNextFrame';
import { anchorTop, anchorTops } from './bookRoot';
import { sectionClass } from './bookMarkup';
import { anchorId, anchorSelector, type AnchorTop } from './currentSection';
import { keepFraction } from './scrollProgress';

/** Sections within this many view heights above or below the view stay laid out. */
const nearMargin = '300% 0px';
/** Kept sections of about this height in all are laid out again in one step when the column changes. */
const remeasureStepPx = 400_000;
/** Content that must stay in place: its style sheets apply to the whole book, media keep playing. */
const pinnedSelector = 'style, link, video, audio';
const heldProperties = { 'box-sizing': 'border-box', 'min-height': '0', 'max-height': 'none' };

interface Kept {
  /** What left the document, or null when it is to be made again. */
  content: DocumentFragment | null;
  /** The book's own anchors inside, each offset from the section's top as it was when it left. */
  anchors: AnchorTop[];
  height: number;
}

/** A section measured to leave the render tree. */
interface Measured {
  section: HTMLElement;
  height: number;
  anchors: AnchorTop[];
}

function isSection(node: Node): node is HTMLElement {
  return node instanceof HTMLElement && node.classList.contains(sectionClass);
}

export class SectionWindow {
  private readonly near = new Set<Element>();
  private readonly kept = new Map<HTMLElement, Kept>();
  private readonly waiting = new Set<HTMLElement>();
  private remake: ((id: string) => DocumentFragment | null) | null = null;
  private resolve: ((section: HTMLElement) => void) | null = null;
  private readonly stops: (() => void)[] = [];
  private readonly intersections: IntersectionObserver;
  /** Counts column changes: a later one starts the measuring anew. */
  private column = 0;
  private stopped = false;

  /**
   * Watches the sections that `root` (the shadow root of `host`) gains, as seen from the scroll
   * `container`, whose place in the book is `fraction` of its scroll range.
   */
  constructor(
    private readonly root: ShadowRoot,
    private readonly host: HTMLElement,
    private readonly container: HTMLElement,
    private readonly fraction: MutableRefObject<number>,
  ) {
    this.intersections = new IntersectionObserver((entries) => this.onIntersections(entries), {
      root: container,
      rootMargin: nearMargin,
    });
    const additions = new MutationObserver((records) => {
      for (const record of records) {
        record.addedNodes.forEach((node) => isSection(node) && this.intersections.observe(node));
        record.removedNodes.forEach((node) => isSection(node) && this.forget(node));
      }
    });
    additions.observe(root, { childList: true });
    root.childNodes.forEach((node) => isSection(node) && this.intersections.observe(node));
    // Another font, size or line spacing (the host's style), or another column width.
    const styles = new MutationObserver(() => this.columnChanged());
    styles.observe(host, { attributes: true, attributeFilter: ['style'] });
    let width: number | null = null;
    const widths = new ResizeObserver((entries) => {
      const next = entries[entries.length - 1]?.contentRect.width;
      if (next === undefined || next === width) return;
      const known = width !== null;
      width = next;
      if (known) this.columnChanged();
    });
    widths.observe(host);
    this.stops.push(
      () => additions.disconnect(),
      () => styles.disconnect(),
      () => widths.disconnect(),
      () => this.intersections.disconnect(),
    );
  }

  /** Every anchor of the book in document order, those of sections away from the view as they were. */
  anchorTops(): AnchorTop[] {
    if (this.kept.size === 0) return anchorTops(this.host);
    const tops: AnchorTop[] = [];
    for (const node of Array.from(this.root.children)) {
      const kept = isSection(node) ? this.kept.get(node) : undefined;
      if (kept) {
        const { top } = anchorTop(node as HTMLElement, this.host);
        for (const anchor of kept.anchors) tops.push({ id: anchor.id, top: top + anchor.top });
      } else if (node.matches(anchorSelector)) tops.push(anchorTop(node as HTMLElement, this.host));
      else
        for (const anchor of Array.from(node.querySelectorAll<HTMLElement>(anchorSelector)))
          tops.push(anchorTop(anchor, this.host));
    }
    return tops;
  }

  /**
   * From now on the content of a section that leaves the view goes, and `remake` (given the
   * section's id) makes it again when it comes back; null keeps the content while it is away.
   */
  remakeWith(remake: ((id: string) => DocumentFragment | null) | null): void {
    this.remake = remake;
  }

  /** From now on `resolve` runs on each section that nears the view (its images load there). */
  resolveWith(resolve: ((section: HTMLElement) => void) | null): void {
    this.resolve = resolve;
  }

  /** Whether `section` is away from the view, its content out of the document. */
  isKept(section: HTMLElement): boolean {
    return this.kept.has(section);
  }

  /** Stops watching; what is kept away stays away, as the view goes. */
  stop(): void {
    this.stopped = true;
    for (const stop of this.stops) stop();
  }

  private onIntersections(entries: IntersectionObserverEntry[]): void {
    const leaving: Measured[] = [];
    for (const entry of entries) {
      const section = entry.target as HTMLElement;
      if (entry.isIntersecting) {
        this.near.add(section);
        this.show(section);
        this.resolve?.(section);
      } else {
        this.near.delete(section);
        const measured = this.leave(section, entry.boundingClientRect.height);
        if (measured) leaving.push(measured);
      }
    }
    // Every section is measured before any leaves: a change between two reads would have the
    // engine lay the column out again for each.
    for (const measured of leaving) this.hide(measured);
  }

  /**
   * A section away from the view, measured to leave the render tree, once its images have
   * their size; null when it stays, or leaves later on its own once its images are in.
   */
  private leave(section: HTMLElement, height: number): Measured | null {
    if (this.kept.has(section) || this.near.has(section) || this.waiting.has(section)) return null;
    if (height <= 0 || section.querySelector(pinnedSelector)) return null;
    if (!Array.from(section.querySelectorAll('img')).some((image) => !image.complete)) {
      return this.measure(section, height);
    }
    this.waiting.add(section);
    this.afterImages(section, () => {
      this.waiting.delete(section);
      const measured = this.leave(section, section.getBoundingClientRect().height);
      if (measured) this.hide(measured);
    });
    return null;
  }

  private measure(section: HTMLElement, height: number): Measured {
    const { top } = anchorTop(section, this.host);
    const anchors = Array.from(section.querySelectorAll<HTMLElement>(anchorSelector), (anchor) => {
      const at = anchorTop(anchor, this.host);
      return { id: at.id, top: at.top - top };
    });
    return { section, height, anchors };
  }

  private hide({ section, height, anchors }: Measured): void {
    for (const [name, value] of Object.entries(heldProperties)) section.style.setProperty(name, value, 'important');
    section.style.setProperty('height', `${height}px`, 'important');
    // A range moves the children out without a script object for each.
    const range = section.ownerDocument.createRange();
    range.selectNodeContents(section);
    const remade = this.remake !== null && this.idOf(section) !== null;
    if (remade) range.deleteContents();
    this.kept.set(section, { content: remade ? null : range.extractContents(), anchors, height });
  }

  /** The id of the section that `section` holds, from the anchor before it. */
  private idOf(section: HTMLElement): string | null {
    const anchor = section.previousElementSibling;
    return anchor?.matches(anchorSelector) ? anchor.id.slice(anchorId('').length) : null;
  }

  private show(section: HTMLElement): void {
    const kept = this.kept.get(section);
    if (!kept) return;
    const id = this.idOf(section);
    const content = kept.content ?? (id === null ? null : this.remake?.(id));
    if (!content) return;
    this.kept.delete(section);
    section.append(content);
    // Made again, its images take their size anew: until then it keeps its height.
    this.afterImages(section, () => this.kept.has(section) || this.release(section));
  }

  private release(section: HTMLElement): void {
    for (const name of [...Object.keys(heldProperties), 'height']) section.style.removeProperty(name);
    if (section.getAttribute('style') === '') section.removeAttribute('style');
  }

  /** Runs `then` once every image of `section` has loaded or failed; at once when none is loading. */
  private afterImages(section: HTMLElement, then: () => void): void {
    const images = Array.from(section.querySelectorAll('img')).filter((image) => !image.complete);
    if (images.length === 0) {
      then();
      return;
    }
    const settled = () => {
      if (images.some((image) => !image.complete)) return;
      section.removeEventListener('load', settled, true);
      section.removeEventListener('error', settled, true);
      if (!this.stopped && section.isConnected) then();
    };
    section.addEventListener('load', settled, true);
    section.addEventListener('error', settled, true);
  }

  private forget(section: HTMLElement): void {
    this.intersections.unobserve(section);
    this.near.delete(section);
    this.kept.delete(section);
    this.waiting.delete(section);
  }

  /**
   * The kept heights no longer hold: lays the kept sections out again a step at a time, keeps
   * each new height and the place in the book. The place is the one before the change: a step's
   * scroll reports the offset against a range that the next step changes again.
   */
  private async columnChanged(): Promise<void> {
    const column = ++this.column;
    const fraction = this.fraction.current;
    const stale = Array.from(this.kept.entries());
    let at = 0;
    while (at < stale.length) {
      const step: HTMLElement[] = [];
      for (let px = 0; at < stale.length && (step.length === 0 || px < remeasureStepPx); at++) {
        const [section, kept] = stale[at];
        if (this.kept.get(section) !== kept) continue;
        px += kept.height;
        this.show(section);
        step.push(section);
      }
      await new Promise<void>((resolve) => afterNextFrame(resolve));
      if (this.stopped || column !== this.column) return;
      const measured = step
        .filter((section) => section.isConnected)
        .map((section) => this.leave(section, section.getBoundingClientRect().height));
      for (const one of measured) if (one) this.hide(one);
      keepFraction(this.container, fraction);
      this.fraction.current = fraction;
    }
  }
}
