// The delays and intervals that the views, App and the tests share, in milliseconds.

/** A reader view saves its position this long after the last move. */
export const positionSaveDelayMs = 500;

/** A book's record is written this long after the last report for it. */
export const bookMetaWriteDelayMs = 1000;

/** With no mouse movement for this long, the toolbar and the navigation bar hide. */
export const autoHideDelayMs = 3000;

/** The EPUB and PDF views take at most one wheel page turn per this long. */
export const wheelTurnIntervalMs = 300;

/** How long the EPUB location generator holds back for the first page, at most. */
export const firstPageWaitMs = 5000;
