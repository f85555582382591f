import { useEffect, useState } from 'react';
import { loadErrorTitleOf, type ReaderReports } from './contract';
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
  /** Reports the end of the busy time, while the load is current. */
  done(): void;
  /** Logs a failure; while the load is current, reports the load-error title and the end of the busy time. */
  fail(error: unknown): void;
}

/**
 * Loads the book at `filePath` on mount and whenever the path changes: reports the busy time's
 * start and runs `start` with the load's token. The busy time is reported to the `onCalculating`
 * of the render that started the load; the other reports go to the latest callbacks. The clean-up
 * that `start` returns runs once the token is no longer current: before the next book's load
 * starts, and when the view unmounts.
 *
 * Returns whether the current load has failed. A view then shows nothing of any book: what it
 * still holds of the book shown before was never this book's, so neither its pages nor a place
 * or statistic taken from them may stand for this one.
 */
export function useBookLoad(
  filePath: string,
  format: ReaderFormat,
  reports: Latest<ReaderReports>,
  start: (token: LoadToken) => () => void,
): boolean {
  // The book whose load failed: a new book has not failed yet.
  const [failedPath, setFailedPath] = useState<string | null>(null);
  useEffect(() => {
    const { onCalculating } = reports.current;
    let current = true;
    const token: LoadToken = {
      get current() {
        return current;
      },
      done() {
        if (current) onCalculating(false);
      },
      fail(error) {
        console.error(failureLogText[format], error);
        if (!current) return;
        setFailedPath(filePath);
        reports.current.onMetaChange({ title: loadErrorTitleOf[format] });
        onCalculating(false);
      },
    };
    onCalculating(true);
    const cleanUp = start(token);
    return () => {
      current = false;
      cleanUp();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new book starts a load; its steps read the callbacks through `reports`
  }, [filePath]);
  return failedPath === filePath;
}
