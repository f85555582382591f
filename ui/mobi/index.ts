// The MOBI book parser's entry point.
export { openMobiBook, MobiBook } from './book';
export type { LoadedChapter, MobiChapter } from './book';
export type { MobiMetadata, MobiInput } from './mobiFile';
export type { TocEntry } from './guide';
