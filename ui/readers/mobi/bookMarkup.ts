import type { MobiBook, MobiChapter } from '../../mobi';
import { anchorId } from './currentSection';
import { sanitizeBookMarkup } from './sanitizeMarkup';

type MarkupSource = Pick<MobiBook, 'getSpine' | 'loadChapter' | 'resourceCache'> &
  Partial<Pick<MobiBook, 'chapterCache'>>;

/** What a section's elements count for in a step, as characters of markup: an empty one costs too. */
const sectionCost = 256;

/** Each section's markup sits in an element of this class, right after the section's anchor. */
export const sectionClass = 'mobi-section';

/** The section's id, or its index as text when it has none. */
export function sectionId(chapter: MobiChapter, index: number): string {
  return chapter.id ? chapter.id : String(index);
}

/** Cleaned parts of the book: style-sheet links, which go in front of every section, and sections. */
export interface BookParts {
  links: DocumentFragment;
  sections: DocumentFragment;
}

/**
 * The book's sections in order, each loaded and cleaned on its own when taken, so that the
 * first ones can be shown before the rest is made. Only the book's own resources may load.
 */
export class BookSections {
  private readonly spine: readonly MobiChapter[];
  private readonly resources = new Set<string>();
  private next: number;

  /** `from`: the index of the first section to take. */
  constructor(
    private readonly book: MarkupSource,
    private readonly doc: Document = document,
    from = 0,
  ) {
    this.spine = book.getSpine();
    this.next = from;
  }

  /**
   * The sections at the start of a book not yet opened whole (`leadingChapters`), loaded as the
   * opened book will load them.
   */
  static leading(book: MobiBook, lead: MobiChapter[], doc: Document = document): BookSections {
    const source: MarkupSource = {
      getSpine: () => lead,
      loadChapter: (id) => {
        const chapter = lead[Number(id)];
        return chapter && book.replace(chapter.text);
      },
      resourceCache: book.resourceCache,
    };
    return new BookSections(source, doc);
  }

  /**
   * The cleaned markup of section `id` made again, for a section whose content left the
   * document; null when the book has no such section.
   */
  remake(id: string): DocumentFragment | null {
    const loaded = this.load(id);
    if (!loaded) return null;
    for (const url of this.book.resourceCache.values()) this.resources.add(url);
    return sanitizeBookMarkup(loaded.html ?? '', this.resources, this.doc);
  }

  /**
   * A section's markup, which the book does not keep: what the view shows is held by the
   * document, and a section that left it is made again from the book's text.
   */
  private load(id: string): ReturnType<MobiBook['loadChapter']> {
    const loaded = this.book.loadChapter(id);
    this.book.chapterCache?.clear();
    return loaded;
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
   * empty anchor and an element holding its markup. Fails when a section names a resource
   * that cannot be loaded.
   */
  take(budget: number): BookParts {
    const { doc } = this;
    const parts = { links: doc.createDocumentFragment(), sections: doc.createDocumentFragment() };
    let taken = 0;
    while (!this.done && (taken === 0 || taken < budget)) {
      const index = this.next++;
      const chapter = this.spine[index];
      const loaded = this.load(chapter.id);
      for (const url of this.book.resourceCache.values()) this.resources.add(url);
      for (const sheet of loaded?.css ?? []) {
        if (!sheet.href) continue;
        const link = doc.createElement('link');
        link.rel = 'stylesheet';
        link.setAttribute('href', sheet.href);
        parts.links.append(sanitizeBookMarkup(link.outerHTML, this.resources, doc));
      }
      const html = loaded?.html ?? '';
      const anchor = doc.createElement('div');
      anchor.id = anchorId(sectionId(chapter, index));
      const section = doc.createElement('div');
      section.className = sectionClass;
      section.append(sanitizeBookMarkup(html, this.resources, doc));
      parts.sections.append(anchor, section);
      taken += html.length + sectionCost;
    }
    return parts;
  }
}

/** The whole book, cleaned: style-sheet links of the loaded chapters first, then every section. */
export function buildBookContent(book: MarkupSource, doc: Document = document): DocumentFragment {
  const { links, sections } = new BookSections(book, doc).take(Infinity);
  links.append(sections);
  return links;
}
