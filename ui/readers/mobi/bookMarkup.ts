import { lazyImage, type MobiBook, type MobiChapter } from '../../mobi';
import { anchorId } from './currentSection';
import { sanitizeBookMarkup } from './sanitizeMarkup';

/** What the sections are made of: each section's markup, and the object URLs the book made. */
export type MarkupSource = Pick<MobiBook, 'sectionMarkup' | 'resourceUrls'>;

/** What a section's elements count for in a step, as characters of markup: an empty one costs too. */
const sectionCost = 256;

/** Each section's markup sits in an element of this class, right after the section's anchor. */
export const sectionClass = 'mobi-section';

/** The section's id, or its index as text when it has none. */
export function sectionId(chapter: MobiChapter, index: number): string {
  return chapter.id ? chapter.id : String(index);
}

interface SectionOptions {
  doc?: Document;
  /** The index of the first section to take. */
  from?: number;
  lazyImages?: boolean;
  /** The book's language and direction, which each section element carries. */
  lang?: string;
  dir?: string;
}

/**
 * The book's sections in order, each rewritten and cleaned on its own when taken, so that the
 * first ones can be shown before the rest is made. Only the book's own resources may load. With
 * `lazyImages`, images name their resource (`lazyImage`) and load once `resolveImages` is run
 * on them, which the view does as their section nears it.
 */
export class BookSections {
  private next: number;

  constructor(
    private readonly book: MarkupSource,
    private readonly spine: readonly MobiChapter[],
    private readonly options: SectionOptions = {},
  ) {
    this.next = options.from ?? 0;
  }

  private get doc(): Document {
    return this.options.doc ?? document;
  }

  /**
   * The cleaned markup of section `id` made again, for a section whose content left the
   * document; null when the book has no such section.
   */
  remake(id: string): DocumentFragment | null {
    const index = /^\d+$/.test(id) ? Number(id) : -1;
    const chapter = this.spine[index];
    return chapter ? this.clean(chapter).fragment : null;
  }

  /** A section's markup, which the book does not keep: a section that left the document is made again. */
  private clean(chapter: MobiChapter): { fragment: DocumentFragment; chars: number } {
    const markup = this.book.sectionMarkup(chapter, this.options.lazyImages);
    const fragment = sanitizeBookMarkup(markup, this.book.resourceUrls, this.doc);
    for (const image of Array.from(fragment.querySelectorAll<HTMLElement>(`img[${lazyImage.ratio}]`))) {
      image.style.setProperty('aspect-ratio', image.getAttribute(lazyImage.ratio));
    }
    return { fragment, chars: markup.length };
  }

  /** How many sections are taken so far, counted from the first of the book. */
  get taken(): number {
    return this.next;
  }

  get done(): boolean {
    return this.next >= this.spine.length;
  }

  /**
   * The next sections, at least one, until about `budget` characters of markup: for each its
   * empty anchor and an element holding its markup.
   */
  take(budget: number): DocumentFragment {
    const { doc } = this;
    const parts = doc.createDocumentFragment();
    let taken = 0;
    while (!this.done && (taken === 0 || taken < budget)) {
      const index = this.next++;
      const chapter = this.spine[index];
      const anchor = doc.createElement('div');
      anchor.id = anchorId(sectionId(chapter, index));
      const section = doc.createElement('div');
      section.className = sectionClass;
      if (this.options.lang) section.lang = this.options.lang;
      if (this.options.dir) section.dir = this.options.dir;
      const { fragment, chars } = this.clean(chapter);
      section.append(fragment);
      parts.append(anchor, section);
      taken += chars + sectionCost;
    }
    return parts;
  }
}

/**
 * Gives the images of `root` that name their resource their source, from `resourceUrl`, and
 * drops the place holding that stood for them; an image whose resource cannot be loaded goes.
 */
export function resolveImages(root: ParentNode, resourceUrl: (n: number) => string | undefined): void {
  for (const image of Array.from(root.querySelectorAll<HTMLImageElement>(`img[${lazyImage.resource}]`))) {
    const url = resourceUrl(Number(image.getAttribute(lazyImage.resource)));
    image.removeAttribute(lazyImage.resource);
    if (url === undefined) {
      image.remove();
      continue;
    }
    image.setAttribute('src', url);
    if (image.hasAttribute(lazyImage.ratio)) {
      // Its own size takes over once it is in: until then the ratio holds its place.
      const release = () => {
        image.style.removeProperty('aspect-ratio');
        if (image.getAttribute('style') === '') image.removeAttribute('style');
        image.removeAttribute(lazyImage.ratio);
      };
      if (image.complete) release();
      else {
        image.addEventListener('load', release, { once: true });
        image.addEventListener('error', release, { once: true });
      }
    }
  }
}

/** The whole book, cleaned, every image loaded at once. */
export function buildBookContent(
  book: MarkupSource,
  spine: readonly MobiChapter[],
  doc: Document = document,
): DocumentFragment {
  return new BookSections(book, spine, { doc }).take(Infinity);
}
