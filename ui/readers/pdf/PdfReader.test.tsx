// @vitest-environment jsdom
// PDF.js is replaced at its module boundary (`pdfjs-dist`): jsdom has no canvas or workers.
// Each fake document is picked by the file's bytes, a short name such as "doc:a".
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../../testing/memoryHost';
import type { ReaderViewProps } from '../contract';
import { positionSaveDelayMs, wheelTurnIntervalMs } from '../../common/timings';
import { PdfReader } from './PdfReader';
import { reporters, type Reporters } from '../../testing/reporters';

interface FakeBook {
  numPages: number;
  title?: string;
  outline?: unknown[];
  openError?: Error;
  /** The document's destruction never ends, as with a worker busy with a page. */
  destroyHangs?: boolean;
}

const pdf = vi.hoisted(() => ({
  books: new Map<string, FakeBook>(),
  /** Every getPage request, as "name:page". */
  pageRequests: [] as string[],
  /** Drawings that completed, as "name:page". */
  drawn: [] as string[],
  cancelled: [] as string[],
  destroyed: [] as string[],
  /** While set, drawings wait for `finishDrawings`. */
  holdDrawings: false,
  held: [] as { id: string; finish: () => void }[],
  /** PDF.js's side of each worker of ours, and the one each document was opened on. */
  pdfWorkers: [] as { port: unknown; destroyed: boolean }[],
  openedOn: [] as unknown[],
}));

vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: {},
  PDFWorker: {
    fromPort({ port }: { port: unknown }) {
      const made = {
        port,
        destroyed: false,
        destroy() {
          this.destroyed = true;
        },
      };
      pdf.pdfWorkers.push(made);
      return made;
    },
  },
  getDocument({ data, worker }: { data: ArrayBuffer; worker?: unknown }) {
    pdf.openedOn.push(worker);
    const name = new TextDecoder().decode(data);
    const book = pdf.books.get(name);
    const promise = Promise.resolve().then(() => {
      if (!book) throw new Error('Invalid PDF structure.');
      if (book.openError) throw book.openError;
      return fakeDocument(name, book);
    });
    return { promise, destroy: async () => {} };
  },
}));

function fakeDocument(name: string, book: FakeBook) {
  return {
    numPages: book.numPages,
    async getMetadata() {
      await new Promise((resolve) => setTimeout(resolve, 3)); // a worker round trip: the view renders meanwhile
      return { info: book.title === undefined ? {} : { Title: book.title } };
    },
    getOutline: async () => book.outline ?? null,
    getDestination: async () => null,
    getPageIndex: async (ref: { num: number }) => ref.num - 1, // ref n is page n
    async getPage(page: number) {
      pdf.pageRequests.push(`${name}:${page}`);
      if (!Number.isInteger(page) || page < 1 || page > book.numPages) throw new Error('Invalid page request.');
      return fakePage(`${name}:${page}`);
    },
    destroy: () => {
      pdf.destroyed.push(name);
      return book.destroyHangs ? new Promise<void>(() => {}) : Promise.resolve();
    },
  };
}

function fakePage(id: string) {
  return {
    getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale }),
    cleanup: () => true,
    render() {
      let cancel = () => {};
      let cancelled = false;
      const promise = new Promise<void>((resolve, reject) => {
        const finish = () => {
          if (cancelled) return;
          pdf.drawn.push(id);
          resolve();
        };
        cancel = () => {
          cancelled = true;
          pdf.cancelled.push(id);
          reject(new Error('Rendering cancelled'));
        };
        if (pdf.holdDrawings) pdf.held.push({ id, finish });
        else void Promise.resolve().then(finish);
      });
      return { promise, cancel: () => cancel() };
    },
  };
}

const observers: ResizeObserverCallback[] = [];
class FakeResizeObserver {
  constructor(private callback: ResizeObserverCallback) {}
  observe() {
    observers.push(this.callback);
    setTimeout(() => this.callback([], this as unknown as ResizeObserver), 0);
  }
  disconnect() {
    observers.splice(observers.indexOf(this.callback), 1);
  }
}

const storeName = 'app-store.json';
let host: MemoryHost;

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
    drawImage() {},
  } as unknown as CanvasRenderingContext2D);
  host = installMemoryHost();
  Object.assign(pdf, {
    pageRequests: [],
    drawn: [],
    cancelled: [],
    destroyed: [],
    holdDrawings: false,
    held: [],
    pdfWorkers: [],
    openedOn: [],
  });
  pdf.books.clear();
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
// Lets every pending step run: host replies, document calls, drawings, 0 ms timers and the
// frame after which a drawing reports its progress.
async function settle() {
  for (let round = 0; round < 6; round++) await advance(1);
  await advance(17);
  for (let round = 0; round < 6; round++) await advance(1);
}

function addBook(path: string, name: string, book: FakeBook) {
  pdf.books.set(name, book);
  host.files.set(path, new TextEncoder().encode(name));
}

function view(filePath: string, calls: Reporters, progress: string | null = null) {
  const props: ReaderViewProps = { filePath, progress, readerSettings: {}, ...calls };
  return (
    <StrictMode>
      <PdfReader {...props} />
    </StrictMode>
  );
}

const $ = (selector: string) => document.querySelector(selector) as HTMLElement;
const prev = () => $('.reader-nav-bar button:first-child') as HTMLButtonElement;
const next = () => $('.reader-nav-bar button:last-child') as HTMLButtonElement;
const lastProgress = (calls: Reporters) => calls.onProgressChange.mock.calls.at(-1);
const storedPositions = () => (host.storeData(storeName)?.positions ?? {}) as Record<string, unknown>;

describe('PdfReader', () => {
  it('reports title, progress and busy flag, turns pages and saves the page', async () => {
    addBook('/books/three.pdf', 'doc:three', { numPages: 3, title: 'Three Pages' });
    const calls = reporters();
    render(view('/books/three.pdf', calls));
    expect($('.reader-nav-bar')).toBeNull(); // no document opened yet
    await settle();

    expect(calls.onMetaChange.mock.calls).toEqual([[{ title: 'Three Pages' }]]);
    expect(calls.onCalculating.mock.calls.at(-1)).toEqual([false]);
    expect(calls.onTocChange).not.toHaveBeenCalled();
    expect(calls.onCurrentChapterChange).not.toHaveBeenCalled();
    expect(lastProgress(calls)).toEqual(['Page 1 of 3 \u00b7 33%', 33, { currentPage: 1, totalPages: 3 }]);
    expect($('.nav-page-info').textContent).toBe('Page 1 of 3');
    expect(prev().textContent).toBe('\u25c0 Prev');
    expect(next().textContent).toBe('Next \u25b6');
    expect(prev().disabled).toBe(true);

    fireEvent.click(next());
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 2 of 3 \u00b7 67%');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    await settle();
    expect(lastProgress(calls)).toEqual(['Page 3 of 3 \u00b7 100%', 100, { currentPage: 3, totalPages: 3 }]);
    expect(next().disabled).toBe(true);

    const reports = calls.onProgressChange.mock.calls.length;
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.click(next());
    await settle();
    expect(calls.onProgressChange.mock.calls.length).toBe(reports);

    // The last drawing completed right after ArrowDown, two settles of 29 ms ago.
    await advance(positionSaveDelayMs - 68);
    expect(storedPositions()['/books/three.pdf']).toBeUndefined();
    await advance(20);
    expect(storedPositions()['/books/three.pdf']).toBe(3);
  });

  it('applies the stored page, delivers the outline and reports the current chapter', async () => {
    const ref = (num: number) => [{ num, gen: 0 }, { name: 'Fit' }];
    addBook('/books/long.pdf', 'doc:long', {
      numPages: 30,
      outline: [
        { title: 'Intro', dest: ref(3), items: [] },
        { title: 'Part One', dest: ref(12), items: [{ title: 'Start', dest: ref(12), items: [] }] },
        { title: '', dest: ref(20), items: [] },
      ],
    });
    host.setStoreFile(storeName, { positions: { '/books/long.pdf': 14 } });
    const calls = reporters();
    render(view('/books/long.pdf', calls, '37%'));
    await settle();

    expect(calls.onMetaChange.mock.calls).toEqual([[{ title: 'PDF Document' }]]);
    expect(calls.onTocChange).toHaveBeenCalledTimes(1);
    const toc = calls.onTocChange.mock.calls[0]![0];
    expect(toc.map((item: { id: string; label: string; page: number }) => [item.id, item.label, item.page])).toEqual([
      ['0', 'Intro', 3],
      ['1', 'Part One', 12],
      ['2', 'Section 3', 20],
    ]);
    expect(lastProgress(calls)?.[0]).toBe('Page 14 of 30 \u00b7 47%');
    expect(calls.onCurrentChapterChange.mock.calls.at(-1)).toEqual(['3']);
    expect($('.nav-page-info').textContent).toBe('37%'); // the main view's text wins

    await act(async () => toc[2].navigate());
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 20 of 30 \u00b7 67%');
    expect(calls.onCurrentChapterChange.mock.calls.at(-1)).toEqual(['2']);

    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    await settle();
    expect(calls.onCurrentChapterChange.mock.calls.at(-1)).toEqual(['3']);
  });

  it.each([
    ['a refused file read', '/elsewhere/none.pdf', null],
    ['bytes that are no PDF', '/books/junk.pdf', 'doc:junk'],
    ['a password-protected PDF', '/books/locked.pdf', 'doc:locked'],
  ])('reports "Error loading PDF" after %s', async (_name, path, known) => {
    if (known === 'doc:junk') host.files.set(path, new TextEncoder().encode('not a pdf'));
    if (known === 'doc:locked') {
      const error = Object.assign(new Error('No password given'), { name: 'PasswordException' });
      addBook(path, known, { numPages: 2, openError: error });
    }
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = reporters();
    render(view(path, calls));
    await settle();

    expect(consoleError).toHaveBeenCalledWith('Failed to load PDF:', expect.anything());
    expect(calls.onMetaChange.mock.calls.at(-1)).toEqual([{ title: 'Error loading PDF' }]);
    expect(calls.onCalculating.mock.calls.at(-1)).toEqual([false]);
    expect(calls.onProgressChange).not.toHaveBeenCalled();
    expect($('.reader-nav-bar')).toBeNull();
  });

  it('a PDF that cannot be opened after another shows nothing of the other, and turns save nothing', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 20, title: 'A' });
    addBook('/books/locked.pdf', 'doc:locked', { numPages: 2, openError: new Error('password') });
    host.setStoreFile(storeName, { positions: { '/books/a.pdf': 17 } });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = reporters();
    const { rerender } = render(view('/books/a.pdf', calls));
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 17 of 20 \u00b7 85%');

    rerender(view('/books/locked.pdf', calls));
    await settle();
    expect(calls.onMetaChange.mock.calls.at(-1)).toEqual([{ title: 'Error loading PDF' }]);
    expect([$('canvas'), $('.reader-nav-bar')]).toEqual([null, null]);
    const reports = calls.onProgressChange.mock.calls.length;
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    await settle();
    await advance(positionSaveDelayMs);
    expect(calls.onProgressChange.mock.calls.length).toBe(reports);
    expect(storedPositions()).toEqual({ '/books/a.pdf': 17 });
  });

  it('keeps drawing an opened document when the stored page cannot be read', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 4, title: 'A' });
    host.setStoreFile(storeName, { positions: { '/books/a.pdf': 3 } });
    host.hook = (cmd, args) => {
      if (cmd === 'store.get' && args.key === 'positions') throw 'store unavailable';
    };
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = reporters();
    render(view('/books/a.pdf', calls));
    await settle();

    expect(consoleError).toHaveBeenCalledWith('Failed to load PDF:', 'store unavailable');
    expect(calls.onMetaChange.mock.calls).toEqual([[{ title: 'A' }], [{ title: 'Error loading PDF' }]]);
    expect(lastProgress(calls)?.[0]).toBe('Page 1 of 4 \u00b7 25%');
    fireEvent.click(next());
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 2 of 4 \u00b7 50%');
  });

  it('carries the page over to the next PDF, then applies its stored page', async () => {
    addBook('/books/big.pdf', 'doc:big', { numPages: 300 });
    addBook('/books/small.pdf', 'doc:small', { numPages: 20 });
    host.setStoreFile(storeName, { positions: { '/books/big.pdf': 57, '/books/small.pdf': 10 } });
    const first = reporters();
    const { rerender } = render(view('/books/big.pdf', first));
    await settle();
    expect(lastProgress(first)?.[0]).toBe('Page 57 of 300 \u00b7 19%');
    expect($('.nav-page-info').textContent).toBe('Page 57 of 300');

    pdf.pageRequests = [];
    const firstReports = first.onProgressChange.mock.calls.length;
    const second = reporters();
    rerender(view('/books/small.pdf', second));
    await settle();

    const small = pdf.pageRequests.filter((request) => request.startsWith('doc:small'));
    expect(small[0]).toBe('doc:small:57'); // the page shown before, which this book lacks
    const texts = new Set(second.onProgressChange.mock.calls.map((call) => call[0]));
    expect([...texts]).toEqual(['Page 10 of 20 \u00b7 50%']);
    expect(first.onProgressChange.mock.calls.length).toBe(firstReports);
    expect(pdf.destroyed).toContain('doc:big');

    await advance(positionSaveDelayMs);
    expect(storedPositions()).toEqual({ '/books/big.pdf': 57, '/books/small.pdf': 10 });
  });

  it('saves but does not report a drawing that completes after the switch to another book', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 5 });
    addBook('/books/b.pdf', 'doc:b', { numPages: 7 });
    const first = reporters();
    const { rerender } = render(view('/books/a.pdf', first));
    await settle();
    await advance(positionSaveDelayMs);

    pdf.holdDrawings = true;
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    await settle();
    const second = reporters();
    rerender(view('/books/b.pdf', second));
    // a's page 2 completes before b's document opens; b's drawings then stay held.
    await act(async () => pdf.held.forEach((drawing) => drawing.finish()));
    await settle();

    expect(pdf.drawn).toContain('doc:a:2');
    expect(pdf.drawn.some((id) => id.startsWith('doc:b'))).toBe(false);
    // Reports go through the latest callbacks, so a late one of a's would reach b's.
    expect(second.onProgressChange).not.toHaveBeenCalled();
    expect(pdf.destroyed).toEqual(['doc:a']); // released once its last drawing ended
    await advance(positionSaveDelayMs);
    expect(storedPositions()['/books/a.pdf']).toBe(2);
  });

  it('lets only the newest drawing finish while pages are turned quickly', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 9 });
    const calls = reporters();
    render(view('/books/a.pdf', calls));
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 1 of 9 \u00b7 11%');

    const before = calls.onProgressChange.mock.calls.length;
    pdf.holdDrawings = true;
    for (let i = 0; i < 3; i++) {
      fireEvent.keyDown(window, { key: 'ArrowRight' });
      await settle();
    }
    // Page 2 was drawn ahead and shows at once (twice: the resize observer set up for the new
    // page asks for it once more); 3 is overtaken by 4 before it is drawn.
    expect(pdf.cancelled).toContain('doc:a:3');
    await act(async () => pdf.held.forEach((drawing) => drawing.finish()));
    await settle();
    expect(calls.onProgressChange.mock.calls.slice(before).map((call) => call[0])).toEqual([
      'Page 2 of 9 \u00b7 22%',
      'Page 2 of 9 \u00b7 22%',
      'Page 4 of 9 \u00b7 44%',
    ]);
  });

  it('shows a neighbouring page drawn ahead at once and keeps no more than the neighbours', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 9 });
    const calls = reporters();
    render(view('/books/a.pdf', calls));
    await settle();
    expect(pdf.drawn).toEqual(expect.arrayContaining(['doc:a:1', 'doc:a:2'])); // 2 drawn ahead

    pdf.holdDrawings = true; // nothing new can be drawn now
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 2 of 9 \u00b7 22%');
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    await settle();
    expect(lastProgress(calls)?.[0]).toBe('Page 1 of 9 \u00b7 11%'); // the copy kept of page 1
    pdf.holdDrawings = false;

    // The turned page is painted before its neighbour is asked for.
    const requests = pdf.pageRequests.length;
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    await advance(5);
    expect(pdf.pageRequests.length).toBe(requests);
    await settle();
    expect(pdf.pageRequests.slice(requests)).toEqual(['doc:a:3']);

    for (let page = 3; page <= 6; page++) {
      fireEvent.keyDown(window, { key: 'ArrowRight' });
      await settle();
    }
    // Only neighbours are drawn ahead: never two pages beyond the one shown.
    expect(pdf.pageRequests.filter((request) => Number(request.split(':')[2]) > 7)).toEqual([]);
    expect(lastProgress(calls)?.[0]).toBe('Page 6 of 9 \u00b7 67%');
  });

  it(`turns one page per wheel movement within ${wheelTurnIntervalMs} ms and never scrolls`, async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 9 });
    const calls = reporters();
    render(view('/books/a.pdf', calls));
    await settle();
    const area = $('canvas').parentElement!;

    expect(fireEvent.wheel(area, { deltaY: 80 })).toBe(false); // default prevented
    expect(fireEvent.wheel(area, { deltaY: 80 })).toBe(false);
    await settle();
    expect($('.nav-page-info').textContent).toBe('Page 2 of 9');
    await advance(wheelTurnIntervalMs);
    fireEvent.wheel(area, { deltaY: -5 });
    await settle();
    expect($('.nav-page-info').textContent).toBe('Page 1 of 9');
  });

  it('leaves no wheel timer running once unmounted during the wheel interval', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 9 });
    const { unmount } = render(view('/books/a.pdf', reporters()));
    await settle();
    await advance(positionSaveDelayMs);
    expect(vi.getTimerCount()).toBe(0);

    fireEvent.wheel($('canvas').parentElement!, { deltaY: 0 }); // takes the lock, turns nothing
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    await settle(); // the closed document's steps, well within the wheel interval
    expect(vi.getTimerCount()).toBe(0);
  });

  it('draws again at the new fitted scale when the page area changes size', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 2 });
    const calls = reporters();
    render(view('/books/a.pdf', calls));
    await settle();
    const area = $('canvas').parentElement!;
    const canvas = $('canvas') as HTMLCanvasElement;
    expect(area.style.background).toBe('var(--bg)');
    const reports = calls.onProgressChange.mock.calls.length;

    vi.spyOn(area, 'clientWidth', 'get').mockReturnValue(648);
    vi.spyOn(area, 'clientHeight', 'get').mockReturnValue(2000);
    await act(async () => observers.forEach((callback) => callback([], {} as ResizeObserver)));
    await settle();
    expect([canvas.width, canvas.height]).toEqual([600, 800]); // width-bound: (648 - 48) / 600
    expect(calls.onProgressChange.mock.calls.length).toBe(reports + 1);
  });
});

// The page's workers: each says it runs, or fails to start, when the test says so.
const workers: FakeWorker[] = [];
class FakeWorker extends EventTarget {
  terminated = false;
  constructor(
    readonly url: string,
    readonly options: WorkerOptions,
  ) {
    super();
    workers.push(this);
  }
  postMessage() {}
  terminate() {
    this.terminated = true;
  }
  async says(type: 'message' | 'error') {
    await act(async () => void this.dispatchEvent(new Event(type)));
    await settle();
  }
}

describe('PdfReader on PDF.js workers of its own', () => {
  // A fresh module graph for each test, as the worker started ahead lives as long as the page;
  // the same memory host serves it.
  let Reader: typeof PdfReader;
  beforeEach(async () => {
    workers.length = 0;
    vi.stubGlobal('Worker', FakeWorker);
    vi.resetModules();
    (await import('../../testing/memoryHost')).installMemoryHost(host);
    Reader = (await import('./PdfReader')).PdfReader;
  });

  function shown(filePath: string, calls: Reporters) {
    return <Reader filePath={filePath} progress={null} readerSettings={{}} {...calls} />;
  }
  const ended = () => workers.map((worker) => worker.terminated);

  it('opens each book on a module worker of its own, started ahead, and ends it with the book, an abandoned load too', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 5 });
    addBook('/books/b.pdf', 'doc:b', { numPages: 7 });
    addBook('/books/c.pdf', 'doc:c', { numPages: 3 });
    const first = reporters();
    const { rerender } = render(shown('/books/a.pdf', first));
    await settle();
    expect(workers).toHaveLength(1); // started when the view's script ran
    expect(workers[0].options).toEqual({ type: 'module' });
    expect(first.onMetaChange).not.toHaveBeenCalled(); // a waits for its worker to run

    const second = reporters();
    rerender(shown('/books/b.pdf', second)); // a is abandoned while it waits
    await settle();
    expect(workers).toHaveLength(2);
    await workers[0].says('message');
    expect(pdf.destroyed).toEqual(['doc:a']);
    expect(ended()).toEqual([true, false]);
    expect(first.onMetaChange).not.toHaveBeenCalled();
    await workers[1].says('message');
    expect(lastProgress(second)?.[0]).toBe('Page 1 of 7 \u00b7 14%');

    const third = reporters();
    rerender(shown('/books/c.pdf', third));
    await settle();
    await workers[2].says('message');
    expect(pdf.destroyed).toEqual(['doc:a', 'doc:b']);
    expect(ended()).toEqual([true, true, false]);
    expect(lastProgress(third)?.[0]).toBe('Page 1 of 3 \u00b7 33%');
    expect(pdf.pdfWorkers.map((made) => [made.port, made.destroyed])).toEqual([
      [workers[0], true],
      [workers[1], true],
      [workers[2], false],
    ]);
    expect(pdf.openedOn).toEqual(pdf.pdfWorkers);
  });

  it('ends the worker of a closed book that does not answer, after its grace', async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 5, destroyHangs: true });
    addBook('/books/b.pdf', 'doc:b', { numPages: 7 });
    const { rerender } = render(shown('/books/a.pdf', reporters()));
    await settle();
    await workers[0].says('message');
    rerender(shown('/books/b.pdf', reporters()));
    await settle();
    expect(ended()).toEqual([false, false]);
    await advance(4000);
    expect(ended()).toEqual([true, false]);
  });

  it("opens on PDF.js's own worker when its worker cannot start, and starts another for the next book", async () => {
    addBook('/books/a.pdf', 'doc:a', { numPages: 5 });
    addBook('/books/b.pdf', 'doc:b', { numPages: 7 });
    const first = reporters();
    const { rerender } = render(shown('/books/a.pdf', first));
    await settle();
    await workers[0].says('error');

    expect(workers[0].terminated).toBe(true);
    expect(first.onMetaChange.mock.calls).toEqual([[{ title: 'PDF Document' }]]);
    expect(lastProgress(first)?.[0]).toBe('Page 1 of 5 \u00b7 20%');
    expect(pdf.openedOn).toEqual([pdf.pdfWorkers[0], undefined]);

    const second = reporters();
    rerender(shown('/books/b.pdf', second));
    await settle();
    expect(workers).toHaveLength(2);
    await workers[1].says('message');
    expect(lastProgress(second)?.[0]).toBe('Page 1 of 7 \u00b7 14%');
    expect(pdf.pdfWorkers.map((made) => [made.port, made.destroyed])).toEqual([
      [workers[0], true],
      [workers[1], false],
    ]);
    expect(pdf.openedOn.at(-1)).toBe(pdf.pdfWorkers[1]);
  });
});
