// PDF.js's worker: one for the page, started when the view's script runs, so that it loads
// while the book is read, and kept for every document after.
import workerAsset from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

/** The worker's address: an asset on the page's own origin. */
export const pdfWorkerSrc = new URL(workerAsset, import.meta.url).href;

export interface StartedWorker {
  worker: Worker;
  /** Resolves once the worker has said it runs; rejects when its script fails before that. */
  running: Promise<void>;
}

let started: StartedWorker | null = null;

/**
 * The one PDF.js worker that every document of the page is parsed on, started on the first
 * call. Null where the page has no workers. A worker that failed to start is dropped, so the
 * next call starts another.
 */
export function startPdfWorker(): StartedWorker | null {
  if (started || typeof Worker === 'undefined') return started;
  const worker = new Worker(pdfWorkerSrc, { type: 'module' });
  const running = new Promise<void>((resolve, reject) => {
    const onError = () => {
      worker.removeEventListener('message', onFirstMessage);
      worker.terminate();
      if (started?.worker === worker) started = null;
      reject(new Error('The PDF worker could not be started'));
    };
    // The worker's first message says it runs; later errors belong to documents.
    const onFirstMessage = () => {
      worker.removeEventListener('error', onError);
      resolve();
    };
    worker.addEventListener('error', onError, { once: true });
    worker.addEventListener('message', onFirstMessage, { once: true });
  });
  running.catch(() => undefined);
  started = { worker, running };
  return started;
}
