// The book's locations, which its percentages count in. A worker reads them from the book's
// own bytes, so the page parses no document per section for them; a section the worker
// leaves, and every section where no worker runs, goes through epub.js's own parser.
import { firstPageWaitMs } from '../../../common/timings';
import { writtenCfiBase, zipPathOf } from '../epubjs';
import type { EpubBook, EpubSection } from '../epubTypes';
import { locationsJob, type LocationsJob, type SectionsLocations } from './locationsJob';

/** Written to the console when the worker does not answer and the page's thread reads the locations. */
export const workerFallbackWarning = 'EPUB locations: the worker did not answer; reading them on the page';

// Until the first page is on screen (or `firstPageWaitMs` has passed) the book's reads are the page's.
function firstPageShown(book: EpubBook, signal: AbortSignal): Promise<void> {
  const heldUntil = Date.now() + firstPageWaitMs;
  return new Promise((resolve) => {
    const check = () => {
      if (book.rendition?.location || Date.now() >= heldUntil || signal.aborted) resolve();
      else setTimeout(check, 50);
    };
    check();
  });
}

// The worker's answer, or null where it could not run or was stopped.
function inWorker(job: LocationsJob, signal: AbortSignal): Promise<SectionsLocations | null> {
  if (typeof Worker === 'undefined' || signal.aborted) return Promise.resolve(null);
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./locations.worker.ts', import.meta.url), { type: 'module' });
    } catch {
      resolve(null);
      return;
    }
    const end = (answer: SectionsLocations | null) => {
      worker.terminate();
      signal.removeEventListener('abort', stop);
      resolve(answer);
    };
    const stop = () => end(null);
    signal.addEventListener('abort', stop);
    worker.onmessage = (event: MessageEvent<SectionsLocations>) => end(event.data);
    worker.onerror = stop;
    worker.postMessage(job, [job.data.buffer]);
  });
}

async function byEpubjs(book: EpubBook, section: EpubSection, chars: number): Promise<string[]> {
  const contents = await section.load(book.locations.request);
  const found = book.locations.parse(contents, section.cfiBase, chars);
  section.unload();
  return found;
}

/**
 * Gives `book` its locations, one every `chars` characters, from `bytes` (the book's file),
 * once its first page is shown. Resolves false when `signal` stopped it.
 */
export async function generateLocations(
  book: EpubBook,
  bytes: Uint8Array,
  chars: number,
  signal: AbortSignal,
): Promise<boolean> {
  await firstPageShown(book, signal);
  const sections = book.spine.spineItems.filter((section) => section.linear);
  const job = locationsJob(
    bytes,
    sections.map((section) => {
      const file = section.url ? zipPathOf(section.url) : null;
      // epub.js parses only ".xhtml" files as XHTML.
      return { file: file && /\.xhtml$/.test(file) ? file : '', base: writtenCfiBase(section.cfiBase) };
    }),
    chars,
  );
  const found = await inWorker(job, signal);
  if (!found && !signal.aborted) console.warn(workerFallbackWarning);
  const locations: string[] = [];
  for (const [index, section] of sections.entries()) {
    if (signal.aborted) return false;
    for (const cfi of found?.[index] ?? (await byEpubjs(book, section, chars))) locations.push(cfi);
  }
  if (signal.aborted) return false;
  book.locations.load(locations);
  return true;
}
