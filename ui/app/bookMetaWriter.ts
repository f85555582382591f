import type { BookMeta } from '../state/types';
import { bookMetaWriteDelayMs } from '../common/timings';

export interface BookMetaWriter {
  /** Queues `patch` for `path`, merged into a pending patch of the same book; restarts the delay. */
  write(path: string, patch: BookMeta): void;
  /** Writes a pending patch now, whichever book it belongs to. */
  flush(): void;
}

/**
 * A debounced, merging writer of book-record patches: one pending book, one pending patch and one
 * timer. A patch for another book replaces (drops) the pending one.
 */
export function createBookMetaWriter(
  store: (path: string, patch: BookMeta) => void,
  delayMs = bookMetaWriteDelayMs,
): BookMetaWriter {
  let pendingPath: string | null = null;
  let pendingPatch: BookMeta | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const perform = () => {
    timer = null;
    if (pendingPath === null || pendingPatch === null) return;
    const path = pendingPath;
    const patch = pendingPatch;
    pendingPath = null;
    pendingPatch = null;
    store(path, patch);
  };

  return {
    write(path, patch) {
      cancelTimer();
      if (pendingPatch !== null && pendingPath === path) {
        pendingPatch = { ...pendingPatch, ...patch };
      } else {
        pendingPatch = { ...patch };
        pendingPath = path;
      }
      timer = setTimeout(perform, delayMs);
    },
    flush() {
      cancelTimer();
      perform();
    },
  };
}
