// The MOBI book parser's entry point.
export { openMobiBook, MobiBook, resourceRevoker } from './book';
export type { MobiChapter } from './book';
