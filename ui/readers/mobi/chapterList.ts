import type { MobiChapter } from '../../mobi';
import type { TocItem } from '../contract';
import { sectionId } from './bookMarkup';

/** One entry per section, "Chapter 1" onwards; choosing one shows that section's start. */
export function buildChapterList(
  spine: readonly MobiChapter[],
  showSection: (id: string) => void,
): TocItem[] {
  return spine.map((chapter, index) => {
    const id = sectionId(chapter, index);
    return { id, label: `Chapter ${index + 1}`, navigate: () => showSection(id) };
  });
}
