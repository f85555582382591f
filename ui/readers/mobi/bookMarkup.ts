import type { MobiBook, MobiChapter } from '../../mobi';
import { anchorId } from './currentSection';
import { sanitizeBookMarkup } from './sanitizeMarkup';

type MarkupSource = Pick<MobiBook, 'getSpine' | 'loadChapter' | 'resourceCache'>;

/** Each section's markup sits in an element of this class, right after the section's anchor. */
export const sectionClass = 'mobi-section';

/** The section's id, or its index as text when it has none. */
export function sectionId(chapter: MobiChapter, index: number): string {
  return chapter.id ? chapter.id : String(index);
}

/**
 * The whole book, cleaned: style-sheet links of the loaded chapters first, then for each section
 * its empty anchor and an element holding its markup, each section parsed on its own. Only the
 * book's own resources may load. Fails when a section names a resource that cannot be loaded.
 */
export function buildBookContent(book: MarkupSource, doc: Document = document): DocumentFragment {
  const spine = book.getSpine();
  const loaded = spine.map((chapter) => book.loadChapter(chapter.id));
  const resources = new Set(book.resourceCache.values());
  const content = doc.createDocumentFragment();
  for (const chapter of loaded) {
    for (const sheet of chapter?.css ?? []) {
      if (!sheet.href) continue;
      const link = doc.createElement('link');
      link.rel = 'stylesheet';
      link.setAttribute('href', sheet.href);
      content.append(sanitizeBookMarkup(link.outerHTML, resources, doc));
    }
  }
  spine.forEach((chapter, index) => {
    const anchor = doc.createElement('div');
    anchor.id = anchorId(sectionId(chapter, index));
    const section = doc.createElement('div');
    section.className = sectionClass;
    section.append(sanitizeBookMarkup(loaded[index]?.html ?? '', resources, doc));
    content.append(anchor, section);
  });
  return content;
}
