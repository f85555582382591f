import type { MobiBook, MobiChapter } from '../../mobi';
import { anchorId } from './currentSection';

export type MarkupSource = Pick<MobiBook, 'getSpine' | 'loadChapter'>;

/** The section's id, or its index as text when it has none. */
export function sectionId(chapter: MobiChapter, index: number): string {
  return chapter.id ? chapter.id : String(index);
}

function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
}

/**
 * The whole book as one markup text: for each section its empty anchor, then its markup; style
 * sheet links of the loaded chapters go in front of all sections. Fails when a section names a
 * resource that cannot be loaded.
 */
export function buildBookMarkup(book: MarkupSource): string {
  const links: string[] = [];
  const sections: string[] = [];
  book.getSpine().forEach((chapter, index) => {
    const id = sectionId(chapter, index);
    sections.push(`<div id="${escapeAttribute(anchorId(id))}"></div>`);
    const loaded = book.loadChapter(chapter.id);
    if (!loaded) return;
    for (const sheet of loaded.css) {
      if (sheet.href) links.push(`<link rel="stylesheet" href="${escapeAttribute(sheet.href)}">`);
    }
    sections.push(loaded.html ?? '');
  });
  return links.join('\n') + sections.join('');
}
