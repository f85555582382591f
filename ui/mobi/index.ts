// The MOBI book parser's entry point.
export { openMobiBook, MobiBook } from './book';
export type { MobiChapter } from './book';
