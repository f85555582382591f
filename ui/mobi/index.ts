// The MOBI book parser's entry point.
export { lazyImage, openMobiBook, MobiBook } from './book';
export type { LeadingSections, MobiChapter } from './book';
