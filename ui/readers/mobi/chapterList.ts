import type { MobiChapter } from '../../mobi';
import type { TocItem } from '../contract';
import { sectionId } from './bookMarkup';

/**
 * One entry per section, "Chapter 1" onwards, but none for a part that continues the section
 * before; choosing one shows that section's start.
 */
export function buildChapterList(spine: readonly MobiChapter[], showSection: (id: string) => void): TocItem[] {
  const items: TocItem[] = [];
  spine.forEach((chapter, index) => {
    if (chapter.continues) return;
    const id = sectionId(chapter, index);
    items.push({ id, label: `Chapter ${items.length + 1}`, navigate: () => showSection(id) });
  });
  return items;
}
