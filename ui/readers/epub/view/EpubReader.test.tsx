// @vitest-environment jsdom
// epub.js is mocked at its module boundary (jsdom cannot lay out its pages): each call of
// `ePub` makes a fake book whose promises, relocations and locations the tests drive.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import ePub from 'epubjs';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../../../testing/memoryHost';
import type { ReaderViewProps } from '../../contract';
import { positionSaveDelayMs, wheelTurnIntervalMs } from '../../../common/timings';
import type { ReaderSettings, Theme } from '../../../state/types';
import { epubThemeCss, themeStyleId } from './applyEpubTheme';
import { sectionPolicy } from '../book/disarmSection';
import { EpubReader } from './EpubReader';
import type { EpubContents, EpubLocation, EpubNavEntry } from '../epubTypes';
import { renditionSettings } from '../book/openEpubBook';
import { reporters } from '../../../testing/reporters';

// The book is a fake; CFIs are compared as epub.js compares them.
vi.mock('epubjs', async (importOriginal) => ({
  EpubCFI: (await importOriginal<typeof import('epubjs')>()).EpubCFI,
  default: vi.fn(),
}));
// The fake book's `generate` stands for the locations' generation; the tests settle it.
vi.mock('../locations/generateLocations', () => ({
  generateLocations: async (
    book: { locations: { generate(chars: number): Promise<unknown> } },
    _: unknown,
    chars: number,
  ) => {
    await book.locations.generate(chars);
    return true;
  },
}));

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Section n holds the CFIs "epubcfi(/6/<2n+2>!...)" and the file "text/ch<n>.xhtml".
const cfiAt = (section: number, step: number) => `epubcfi(/6/${2 * section + 2}!/4/${step})`;
const sectionOf = (cfi: string) => (Number(/\/6\/(\d+)/.exec(cfi)?.[1]) - 2) / 2;

function makeFakeBook(buffer: ArrayBuffer) {
  const metadata = deferred<{ title?: string; direction?: string }>();
  const navigation = deferred<{ toc: EpubNavEntry[] }>();
  const ready = deferred<unknown>();
  const generated = deferred<unknown>();
  const relocatedListeners: ((location: EpubLocation) => void)[] = [];
  const contentHooks: ((contents: EpubContents) => void)[] = [];
  const sectionHooks: ((doc: Document, section: { contents?: Element }) => void)[] = [];
  const state = { count: 0, indexOf: (_cfi: string): unknown => 0, contents: [] as EpubContents[] };
  const rendition = {
    location: null as EpubLocation | null,
    hooks: { content: { register: vi.fn((hook: (c: EpubContents) => void) => contentHooks.push(hook)) } },
    display: vi.fn(async (_target?: string) => undefined),
    next: vi.fn(async () => undefined),
    prev: vi.fn(async () => undefined),
    on: vi.fn((_event: string, listener: (location: EpubLocation) => void) => relocatedListeners.push(listener)),
    getContents: vi.fn(() => state.contents),
    reportLocation: vi.fn(async () => undefined),
    manager: { scrollTo: vi.fn(), layout: { delta: 600 }, container: { scrollWidth: 6000 } },
  };
  const book = {
    buffer,
    loaded: { metadata: metadata.promise, navigation: navigation.promise },
    ready: ready.promise,
    spine: {
      get: (cfi: string) => {
        const n = sectionOf(cfi);
        return { href: `text/ch${n}.xhtml`, prev: () => (n > 0 ? {} : undefined) };
      },
      hooks: {
        content: {
          register: vi.fn((hook: (doc: Document, section: { contents?: Element }) => void) => sectionHooks.push(hook)),
        },
      },
    },
    archive: { getText: vi.fn(), getBlob: vi.fn(), handleResponse: vi.fn() },
    locations: {
      generate: vi.fn(() => generated.promise),
      length: () => state.count,
      locationFromCfi: (cfi: string) => state.indexOf(cfi),
    },
    renderTo: vi.fn((_element: Element, _settings: unknown) => rendition),
    on: vi.fn(),
    destroy: vi.fn(),
  };
  const control = {
    book,
    rendition,
    state,
    metadata,
    navigation,
    ready,
    generated,
    contentHooks,
    sectionHooks,
    relocate(location: EpubLocation) {
      rendition.location = location;
      for (const listener of relocatedListeners) listener(location);
    },
  };
  return control;
}

type FakeBook = ReturnType<typeof makeFakeBook>;
let books: FakeBook[];
let host: MemoryHost;
const storeName = 'app-store.json';

beforeEach(() => {
  vi.useFakeTimers();
  host = installMemoryHost();
  books = [];
  vi.mocked(ePub).mockImplementation(((input: ArrayBuffer) => {
    const fake = makeFakeBook(input);
    books.push(fake);
    return fake.book;
  }) as unknown as typeof ePub);
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settle = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

interface Setup {
  path?: string;
  progress?: string | null;
  stored?: unknown;
  theme?: Theme;
  settings?: ReaderSettings;
}

async function open(setup: Setup = {}) {
  const path = setup.path ?? '/books/a.epub';
  host.files.set(path, new Uint8Array([80, 75, 3, 4, 9, 9]));
  host.setStoreFile(storeName, setup.stored === undefined ? {} : { positions: { [path]: setup.stored } });
  const cb = reporters();
  const props = (over: Partial<ReaderViewProps> = {}): ReaderViewProps => ({
    filePath: path,
    theme: setup.theme ?? 'light',
    progress: setup.progress ?? null,
    readerSettings: setup.settings ?? {},
    ...cb,
    ...over,
  });
  const view = render(
    <StrictMode>
      <EpubReader {...props()} />
    </StrictMode>,
  );
  await settle();
  const rerender = async (over: Partial<ReaderViewProps>) => {
    view.rerender(
      <StrictMode>
        <EpubReader {...props(over)} />
      </StrictMode>,
    );
    await settle();
  };
  return { path, cb, view, rerender, fake: books[books.length - 1] };
}

const located = (section: number, page: number, total: number, step = page): EpubLocation => ({
  start: { cfi: cfiAt(section, step), displayed: { page, total } },
});

const toc: EpubNavEntry[] = [
  { id: 'c0', href: 'text/ch0.xhtml', label: 'Zero', subitems: [] },
  { id: 'c1', href: 'text/ch1.xhtml', label: 'One', subitems: [{ id: 'c1b', href: 'text/ch1.xhtml#b', label: 'B' }] },
  { id: 'c2', href: 'text/ch2.xhtml', label: 'Two', subitems: [] },
];

function post(data: unknown, init: { source?: MessageEventSource | null; origin?: string } = {}) {
  act(() => {
    window.dispatchEvent(
      new MessageEvent('message', {
        data,
        origin: init.origin ?? window.location.origin,
        source: init.source === undefined ? window : init.source,
      }),
    );
  });
}

const savedPositions = () => (host.storeData(storeName)?.positions ?? {}) as Record<string, unknown>;

describe('EpubReader loading and reports', () => {
  it(`opens the bytes, seeds the percentage, reports, and saves the position ${positionSaveDelayMs} ms later`, async () => {
    const stored = cfiAt(1, 2);
    const { path, cb, view, fake } = await open({ progress: '37%', stored });

    expect(cb.onCalculating).toHaveBeenCalledWith(true);
    expect([...new Uint8Array(fake.book.buffer)]).toEqual([80, 75, 3, 4, 9, 9]);
    const area = view.container.firstElementChild!.firstElementChild!;
    expect(fake.book.renderTo).toHaveBeenCalledWith(area, renditionSettings);
    expect(renditionSettings).toEqual({
      width: '100%',
      height: '100%',
      spread: 'none',
      flow: 'paginated',
      allowScriptedContent: true,
    });
    expect(fake.rendition.display).toHaveBeenCalledWith(stored);

    fake.relocate(located(1, 3, 12));
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('3 / 12 · 37%', 37);
    expect(cb.onCurrentChapterChange).not.toHaveBeenCalled();

    // The navigation arrives after the first relocation: one catch-up chapter report.
    fake.navigation.resolve({ toc });
    fake.metadata.resolve({ title: 'A Book' });
    await settle();
    expect(cb.onMetaChange).toHaveBeenCalledWith({ title: 'A Book' });
    expect(cb.onTocChange.mock.calls[0][0].map((item: { id: string }) => item.id)).toEqual(['c0', 'c1', 'c2']);
    expect(cb.onCurrentChapterChange).toHaveBeenCalledWith('c1');

    await settle(positionSaveDelayMs - 1);
    expect(savedPositions()[path]).toBe(stored);
    await settle(1);
    expect(savedPositions()[path]).toBe(cfiAt(1, 3));

    // Locations: one report with the exact percentage, then the busy flag clears.
    fake.state.count = 101;
    fake.state.indexOf = () => 45;
    fake.ready.resolve(undefined);
    await settle();
    expect(fake.book.locations.generate).toHaveBeenCalledWith(1600);
    expect(cb.onCalculating).not.toHaveBeenCalledWith(false);
    fake.generated.resolve([]);
    await settle();
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('3 / 12 · 45%', 45);
    expect(cb.onCalculating).toHaveBeenLastCalledWith(false);
    expect(cb.onProgressChange.mock.calls.every((call) => call.length === 2)).toBe(true);
  });

  it('without a progress text shows section pages alone, and 0 % only in the generation report', async () => {
    const { cb, fake } = await open({ stored: 42 });
    expect(fake.rendition.display).toHaveBeenCalledWith(undefined);
    fake.relocate(located(0, 1, 12));
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('1 / 12', undefined);

    fake.state.count = 50;
    fake.state.indexOf = () => -1;
    fake.ready.resolve(undefined);
    fake.generated.resolve([]);
    await settle();
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('1 / 12 · 0%', 0);
    fake.relocate(located(0, 1, 12));
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('1 / 12', 0);
    fake.state.indexOf = () => 49;
    fake.relocate(located(2, 4, 4));
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('4 / 4 · 100%', 100);
  });

  it('finds the chapter by file name and never reports a false id', async () => {
    const { cb, fake } = await open();
    fake.navigation.resolve({
      toc: [
        { id: false, href: 'text/ch0.xhtml', label: 'NCX' },
        { id: 'one', href: '../text/ch1.xhtml', label: 'One' },
      ],
    });
    await settle();
    fake.relocate(located(0, 1, 2));
    fake.relocate(located(1, 1, 2));
    fake.relocate(located(2, 1, 2));
    expect(cb.onCurrentChapterChange.mock.calls).toEqual([['one']]);
  });

  it('a failed generation clears the busy flag and keeps the seed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { cb, fake } = await open({ progress: '3 / 9 · 20%' });
    fake.ready.resolve(undefined);
    fake.generated.reject(new Error('no'));
    await settle();
    expect(cb.onCalculating).toHaveBeenLastCalledWith(false);
    fake.relocate(located(1, 2, 9));
    expect(cb.onProgressChange).toHaveBeenLastCalledWith('2 / 9 · 20%', 20);
  });

  it.each([
    ['a refused read', (h: MemoryHost) => h.files.clear(), 'forbidden path: /books/a.epub'],
    [
      'a failed position read',
      (h: MemoryHost) => {
        h.hook = (cmd) => {
          if (cmd === 'store.get') throw 'disk gone';
        };
      },
      'disk gone',
    ],
  ])('reports the load error title after %s', async (_name, breakHost, reason) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    host.hook = undefined;
    const path = '/books/a.epub';
    host.setStoreFile(storeName, {});
    const cb = reporters();
    host.files.set(path, new Uint8Array([1]));
    breakHost(host);
    const view = render(<EpubReader filePath={path} theme="light" progress={null} readerSettings={{}} {...cb} />);
    await settle();
    expect(error).toHaveBeenCalledWith('Failed to load EPUB:', reason);
    expect(cb.onMetaChange).toHaveBeenCalledWith({ title: 'Error loading book' });
    expect(cb.onCalculating).toHaveBeenLastCalledWith(false);
    // The bar stays; its buttons do nothing.
    fireEvent.click(view.getByText('Next ▶'));
    fireEvent.click(view.getByText('◀ Prev'));
    expect(view.container.querySelector('.reader-nav-bar .nav-page-info')?.textContent).toBe('');
  });

  it('reports the load error title when epub.js cannot open the file', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { cb, fake } = await open();
    const [event, listener] = fake.book.on.mock.calls[0] as unknown as [string, (e: unknown) => void];
    expect(event).toBe('openFailed');
    act(() => listener(new Error('Cannot load book')));
    expect(error).toHaveBeenCalledWith('Failed to load EPUB:', new Error('Cannot load book'));
    expect(cb.onMetaChange).toHaveBeenCalledWith({ title: 'Error loading book' });
    expect(cb.onCalculating).toHaveBeenLastCalledWith(false);
  });

  it('falls back to the start when the stored position names no section', async () => {
    vi.mocked(ePub).mockImplementationOnce(((input: ArrayBuffer) => {
      const fake = makeFakeBook(input);
      fake.rendition.display.mockRejectedValueOnce(new Error('No Section Found'));
      books.push(fake);
      return fake.book;
    }) as unknown as typeof ePub);
    const { fake } = await open({ stored: 'epubcfi(/6/99!/4/2)' });
    expect(fake.rendition.display.mock.calls).toEqual([['epubcfi(/6/99!/4/2)'], []]);
  });
});

describe('EpubReader between books', () => {
  it('abandons the old load, and the last relocation cancels a pending save of the other book', async () => {
    const first = await open({ progress: '10%' });
    const oldBook = first.fake;
    oldBook.relocate(located(1, 2, 5));
    await settle(positionSaveDelayMs / 2);

    host.files.set('/books/b.epub', new Uint8Array([7]));
    await first.rerender({ filePath: '/books/b.epub', progress: '60%' });
    expect(oldBook.book.destroy).toHaveBeenCalled();
    const newBook = books[books.length - 1];
    expect(newBook).not.toBe(oldBook);
    oldBook.metadata.resolve({ title: 'Old' });
    oldBook.navigation.resolve({ toc });
    oldBook.ready.resolve(undefined);
    await settle();
    expect(first.cb.onMetaChange).not.toHaveBeenCalled();
    expect(first.cb.onTocChange).not.toHaveBeenCalled();
    expect(oldBook.book.locations.generate).not.toHaveBeenCalled();

    // The new book starts from its own seed.
    newBook.relocate(located(0, 1, 3));
    expect(first.cb.onProgressChange).toHaveBeenLastCalledWith('1 / 3 · 60%', 60);
    await settle(positionSaveDelayMs + 100);
    expect(savedPositions()).toEqual({ '/books/b.epub': cfiAt(0, 1) });
  });

  it('destroys the book on unmount', async () => {
    const { view, fake } = await open();
    view.unmount();
    expect(fake.book.destroy).toHaveBeenCalled();
  });
});

describe('EpubReader page-turn input', () => {
  it('turns on buttons, window keys and accepted key messages only', async () => {
    const { view, fake } = await open();
    const release = () => fake.relocate(located(1, 5, 12));
    release();
    fireEvent.click(view.getByText('Next ▶'));
    release();
    fireEvent.click(view.getByText('◀ Prev'));
    release();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    release();
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    post({ type: 'epub-keydown', key: 'ArrowLeft' });
    release();
    post({ type: 'epub-keydown', key: 'ArrowRight' }, { origin: 'https://elsewhere.example' });
    post({ type: 'epub-keydown', key: 'ArrowRight' }, { source: null });
    expect(fake.rendition.next).toHaveBeenCalledTimes(2);
    expect(fake.rendition.prev).toHaveBeenCalledTimes(2);
  });

  it('in a right-to-left book, the left arrow goes on and the right arrow goes back', async () => {
    const { fake } = await open();
    fake.metadata.resolve({ title: 'كتاب', direction: 'rtl' });
    await settle();
    const release = () => fake.relocate(located(1, 5, 12));
    release();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    release();
    post({ type: 'epub-keydown', key: 'ArrowLeft' });
    release();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(fake.rendition.next).toHaveBeenCalledTimes(2);
    expect(fake.rendition.prev).toHaveBeenCalledTimes(1);
  });

  it(`takes at most one wheel turn per ${wheelTurnIntervalMs} ms; a zero delta holds the lock too`, async () => {
    const { fake } = await open();
    const release = () => fake.relocate(located(1, 5, 12));
    const within = wheelTurnIntervalMs / 3;
    release();
    post({ type: 'epub-wheel', deltaY: 40 });
    release();
    await settle(within);
    post({ type: 'epub-wheel', deltaY: 40 });
    expect(fake.rendition.next).toHaveBeenCalledTimes(1);
    await settle(wheelTurnIntervalMs - within + 50);
    post({ type: 'epub-wheel', deltaY: -40 });
    expect(fake.rendition.prev).toHaveBeenCalledTimes(1);
    release();
    await settle(wheelTurnIntervalMs);
    post({ type: 'epub-wheel', deltaY: 0 });
    await settle(within);
    post({ type: 'epub-wheel', deltaY: 40 });
    expect(fake.rendition.next).toHaveBeenCalledTimes(1);
    post({ type: 'epub-wheel', deltaY: 40 }, { origin: 'null' });
    await settle(wheelTurnIntervalMs);
    expect(fake.rendition.next).toHaveBeenCalledTimes(1);
  });
});

describe('EpubReader content documents', () => {
  function frameDocument() {
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    return { frame, doc: frame.contentDocument! };
  }

  it('themes each document and posts its input to the page', async () => {
    const { fake } = await open({ theme: 'dark', settings: { fontSize: 120 } });
    const { doc } = frameDocument();
    const posted = vi.spyOn(window, 'postMessage').mockImplementation(() => undefined);
    act(() => fake.contentHooks[0]({ document: doc }));
    expect(doc.getElementById(themeStyleId)?.textContent).toBe(epubThemeCss('dark', { fontSize: 120 }));

    doc.dispatchEvent(new WheelEvent('wheel', { deltaY: -3 }));
    doc.dispatchEvent(new MouseEvent('mousemove'));
    doc.dispatchEvent(new MouseEvent('click'));
    const arrow = new KeyboardEvent('keydown', { key: 'ArrowRight', cancelable: true });
    doc.dispatchEvent(arrow);
    const other = new KeyboardEvent('keydown', { key: 'a', cancelable: true });
    doc.dispatchEvent(other);
    expect(posted.mock.calls).toEqual([
      [{ type: 'epub-wheel', deltaY: -3 }, '/'],
      [{ type: 'epub-mousemove' }, '/'],
      [{ type: 'epub-click' }, '/'],
      [{ type: 'epub-keydown', key: 'ArrowRight' }, '/'],
    ]);
    expect(arrow.defaultPrevented).toBe(true);
    expect(other.defaultPrevented).toBe(false);
    // A document without one is skipped.
    expect(() => fake.contentHooks[0]({ document: null })).not.toThrow();
  });

  it("reports the documents' accepted pointer movements and clicks as activity and content clicks", async () => {
    const { cb } = await open();
    post({ type: 'epub-mousemove' }, { origin: 'app://elsewhere' });
    post({ type: 'epub-mousemove' }, { source: null });
    post({ type: 'epub-click' }, { origin: 'https://example.com' });
    post({ type: 'epub-click' }, { source: null });
    post({ type: 'epub-wheel', deltaY: 3 });
    post('epub-click');
    expect(cb.onActivity).not.toHaveBeenCalled();
    expect(cb.onContentClick).not.toHaveBeenCalled();
    post({ type: 'epub-mousemove' });
    expect(cb.onActivity).toHaveBeenCalledTimes(1);
    post({ type: 'epub-click' });
    expect(cb.onContentClick).toHaveBeenCalledTimes(1);
    expect(cb.onActivity).toHaveBeenCalledTimes(1);
  });

  it('disarms every section and takes its body side borders out before epub.js writes it into its frame', async () => {
    const { fake } = await open();
    expect(fake.sectionHooks).toHaveLength(1);
    const doc = new DOMParser().parseFromString(
      '<html xmlns="http://www.w3.org/1999/xhtml"><body style="border: 40px solid #eee; padding: 0 10px"><script>x()</script><p>t</p></body></html>',
      'application/xhtml+xml',
    );
    fake.sectionHooks[0](doc, {});
    expect(doc.getElementsByTagName('script')).toHaveLength(0);
    expect(doc.getElementsByTagName('head')[0].firstElementChild?.getAttribute('content')).toBe(sectionPolicy);
    const body = doc.getElementsByTagName('body')[0] as HTMLElement;
    expect(['left', 'right', 'top'].map((side) => body.style.getPropertyValue(`border-${side}-width`))).toEqual([
      '0px',
      '0px',
      '40px',
    ]);
    expect(body.style.getPropertyPriority('border-left-width')).toBe('important');
  });

  it('re-themes the displayed documents and shows the same place again', async () => {
    const { fake, rerender } = await open();
    const { doc } = frameDocument();
    fake.state.contents = [{ document: doc }, { document: null }];
    fake.relocate(located(1, 4, 9));
    const displays = fake.rendition.display.mock.calls.length;
    await rerender({ theme: 'dark', readerSettings: { lineHeight: 1.6 } });
    expect(doc.getElementById(themeStyleId)?.textContent).toBe(epubThemeCss('dark', { lineHeight: 1.6 }));
    expect(fake.rendition.display).toHaveBeenCalledTimes(displays);
    await settle(20);
    expect(fake.rendition.display).toHaveBeenLastCalledWith(cfiAt(1, 4));
    // Documents loaded later take the latest look.
    const later = frameDocument().doc;
    act(() => fake.contentHooks[0]({ document: later }));
    expect(later.getElementById(themeStyleId)?.textContent).toBe(epubThemeCss('dark', { lineHeight: 1.6 }));
  });
});
