import { useEffect } from 'react';
import { loadErrorTitleOf, type ReaderReports } from '../shell/readerView';
import type { Latest } from './useLatest';

type ReaderFormat = keyof typeof loadErrorTitleOf;

const failureLogText: Record<ReaderFormat, string> = {
  epub: 'Failed to load EPUB:',
  pdf: 'Failed to load PDF:',
  mobi: 'Failed to load MOBI:',
};

/** One load of one book into a reader view. */
export interface LoadToken {
  /**
   * True until the view moves to another book or unmounts. A load that is no longer current is
   * superseded: its results are dropped and it reports nothing more.
   */
  readonly current: boolean;
  /** Logs a failure; while the load is current, reports the load-error title and the end of the busy time. */
  fail(error: unknown): void;
}

/**
 * Loads the book at `filePath` on mount and whenever the path changes: reports the busy time's
 * start and runs `start` with the load's token. The clean-up that `start` returns runs once the
 * token is no longer current: before the next book's load starts, and when the view unmounts.
 */
export function useBookLoad(
  filePath: string,
  format: ReaderFormat,
  reports: Latest<ReaderReports>,
  start: (load: LoadToken) => () => void,
): void {
  useEffect(() => {
    let current = true;
    const load: LoadToken = {
      get current() {
        return current;
      },
      fail(error) {
        console.error(failureLogText[format], error);
        if (!current) return;
        reports.current.onMetaChange({ title: loadErrorTitleOf[format] });
        reports.current.onCalculating(false);
      },
    };
    reports.current.onCalculating(true);
    const cleanUp = start(load);
    return () => {
      current = false;
      cleanUp();
    };
    // Only a new book starts a load; its steps read the callbacks through `reports`.
  }, [filePath]);
}
