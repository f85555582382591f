// PDF.js's workers: one per document, ended when the document closes, so that everything the
// document cost there (its parsed objects, fonts, images, the decoder's heap) goes with it.
// The next one is started ahead, when the view's script runs and when a load begins, so that
// its script loads while the book is read.
import workerUrl from './pdf.worker.ts?worker&url';

/** The worker's address: an asset on the page's own origin. */
export const pdfWorkerSrc = new URL(workerUrl, import.meta.url).href;

export interface StartedWorker {
  worker: Worker;
  /** Resolves once the worker has said it runs; rejects when its script fails before that. */
  running: Promise<void>;
}

let spare: StartedWorker | null = null;

function start(): StartedWorker | null {
  if (typeof Worker === 'undefined') return null;
  const worker = new Worker(pdfWorkerSrc, { type: 'module' });
  const running = new Promise<void>((resolve, reject) => {
    const onError = () => {
      worker.removeEventListener('message', onFirstMessage);
      worker.terminate();
      if (spare?.worker === worker) spare = null;
      reject(new Error('The PDF worker could not be started'));
    };
    // The worker's first message says it runs; later errors belong to its document.
    const onFirstMessage = () => {
      worker.removeEventListener('error', onError);
      resolve();
    };
    worker.addEventListener('error', onError, { once: true });
    worker.addEventListener('message', onFirstMessage, { once: true });
  });
  running.catch(() => undefined);
  return { worker, running };
}

/** Starts the next document's worker, unless one is waiting already. */
export function prepareWorker(): void {
  spare ??= start();
}

/**
 * A worker of the caller's own, to end when done with it: the one started ahead, else a new
 * one. Null where the page has no workers.
 */
export function takeWorker(): StartedWorker | null {
  const taken = spare ?? start();
  spare = null;
  return taken;
}
