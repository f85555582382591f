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
export const loadErrorTitleOf = { epub: 'Error loading book', pdf: 'Error loading PDF', mobi: 'Error loading MOBI' } as const;
export const loadErrorTitles: ReadonlySet<string> = new Set(Object.values(loadErrorTitleOf));

export type ProgressChangeHandler = (
  text: string,
  percentage?: number,
  detail?: ProgressDetail,
) => void;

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

/** Input that the EPUB view's listeners carry out of the book's content documents. */
export type EpubFrameMessage =
  | { type: 'epub-wheel'; deltaY: number }
  | { type: 'epub-mousemove' }
  | { type: 'epub-click' }
  | { type: 'epub-keydown'; key: 'ArrowLeft' | 'ArrowRight' };

type EpubFrameMessageType = EpubFrameMessage['type'];

/**
 * The frame message of `type` carried by `event`, or null when the message must be ignored:
 * only messages posted by this page's own window, from its own origin, count.
 */
export function acceptFrameMessage<T extends EpubFrameMessageType>(
  event: MessageEvent,
  type: T,
): Extract<EpubFrameMessage, { type: T }> | null {
  if (event.source !== window) return null;
  if (event.origin !== window.location.origin) return null;
  const data: unknown = event.data;
  if (typeof data !== 'object' || data === null) return null;
  if ((data as { type?: unknown }).type !== type) return null;
  return data as Extract<EpubFrameMessage, { type: T }>;
}
