import type { ReaderSettings, Theme } from '../state/types';

/** One chapter entry of a reader view's chapter list. */
export interface TocItem {
  /** EPUB entries keep their navigation id, which is false for an NCX entry without one. */
  id: string | false;
  label: string;
  /** EPUB: the entry's target without its "#" fragment. */
  href?: string;
  /** PDF: the entry's 1-based page. */
  page?: number;
  navigate: () => void;
  children?: TocItem[];
}

/**
 * The deepest nesting a chapter list keeps. Real books nest six or seven levels at most; at
 * 0.75rem a level, twelve levels take 9rem of the sidebar's 250px. Deeper entries join the
 * twelfth level's list in document order.
 */
export const tocDepthLimit = 12;

/** Passed by the PDF view with every progress report. */
export interface ProgressDetail {
  /** 1-based. */
  currentPage: number;
  totalPages: number;
}

export interface BookMetaPayload {
  title?: string;
}

/**
 * The titles the EPUB, PDF and MOBI views report when they cannot load their book. They are
 * shown like any title but never stored: the book keeps its name.
 */
export const loadErrorTitleOf = {
  epub: 'Error loading book',
  pdf: 'Error loading PDF',
  mobi: 'Error loading MOBI',
} as const;
export const loadErrorTitles: ReadonlySet<string> = new Set(Object.values(loadErrorTitleOf));

export type ProgressChangeHandler = (text: string, percentage?: number, detail?: ProgressDetail) => void;

/**
 * What every reader view reports, to the callbacks of its last committed render; the busy flag
 * goes to the `onCalculating` of the render that started the load.
 */
export interface ReaderReports {
  onTocChange: (items: TocItem[]) => void;
  onMetaChange: (meta: BookMetaPayload) => void;
  onProgressChange: ProgressChangeHandler;
  onCurrentChapterChange: (id: string | null) => void;
  onCalculating: (busy: boolean) => void;
  /**
   * Pointer movement and clicks over the book's content, made only by a view whose content lies
   * in frames of its own (EPUB): the page's listeners see no input there.
   */
  onActivity?: () => void;
  onContentClick?: () => void;
}

/** What every reader view is given, beside the callbacks of its reports. */
export interface ReaderViewProps extends ReaderReports {
  filePath: string;
  /** EPUB view only. */
  theme?: Theme;
  /** EPUB and PDF views: the text of the navigation bar. */
  progress?: string | null;
  readerSettings: ReaderSettings;
}
