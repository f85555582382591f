// @vitest-environment jsdom
// The real parser on the fixture books; jsdom lays nothing out, so the scroll container's
// heights and the anchors' top offsets are set by the tests, and setting the scroll offset
// fires a scroll event as the engine would.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../../testing/memoryHost';
import { openMobiBook } from '../../mobi';
import { MobiFile } from '../../mobi/mobiFile';
import { simpleBook } from '../../testing/mobiBooks';
import { hostileBook } from '../../../tests/fixtures/mobi/craftedBooks';
import { positionSaveDelayMs } from '../../common/timings';
import type { ReaderSettings } from '../../state/types';
import { MobiReader } from './MobiReader';
import { reporters, type Reporters } from '../../testing/reporters';

const fixtures = join(__dirname, '../../../tests/fixtures/mobi');
const manifest = JSON.parse(readFileSync(join(fixtures, 'manifest.json'), 'utf8')) as Record<
  string,
  { sections: number; imageInChapter?: number }
>;
const fixture = (name: string) => new Uint8Array(readFileSync(join(fixtures, name)));

const storeName = 'app-store.json';
let host: MemoryHost;
let tops = new Map<string, number>();
const offsetTop = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetTop')!;
const scrollIntoView = vi.fn();
const scrollBy = vi.fn();
const scrollToFn = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  host = installMemoryHost();
  tops = new Map();
  let url = 0;
  URL.createObjectURL = vi.fn(() => `blob:test/${++url}`);
  Object.defineProperty(HTMLElement.prototype, 'offsetTop', {
    configurable: true,
    get(this: HTMLElement) {
      return tops.get(this.id) ?? 0;
    },
  });
  Element.prototype.scrollIntoView = scrollIntoView;
  Element.prototype.scrollBy = scrollBy as unknown as Element['scrollBy'];
  Element.prototype.scrollTo = scrollToFn as unknown as Element['scrollTo'];
  scrollIntoView.mockClear();
  scrollToFn.mockClear();
  scrollBy.mockClear();
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
  vi.useRealTimers();
  vi.restoreAllMocks();
  Object.defineProperty(HTMLElement.prototype, 'offsetTop', offsetTop);
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
// Lets every pending step run: host replies, the parser and animation frames.
async function settle() {
  for (let round = 0; round < 8; round++) await advance(20);
}

function view(filePath: string, calls: Reporters, readerSettings: ReaderSettings = {}) {
  return (
    <StrictMode>
      <MobiReader filePath={filePath} readerSettings={readerSettings} {...calls} />
    </StrictMode>
  );
}

const container = () => document.querySelector('.reader-content') as HTMLDivElement;
const content = () => container().firstElementChild as HTMLDivElement;
/** The book's root: the content element's shadow root. */
const book = () => content().shadowRoot!;
const anchorIds = () => Array.from(book()?.querySelectorAll("[id^='chapter-']") ?? [], (el) => el.id);
const positions = () => (host.storeData(storeName)?.positions ?? {}) as Record<string, unknown>;
const progressReports = (calls: Reporters) => calls.onProgressChange.mock.calls.map((call) => call[0]);

/** Gives the container a scroll height and a visible height; the offset stays where it was. */
function layout(scrollHeight: number, clientHeight = 600) {
  const el = container();
  let top = el.scrollTop;
  Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => scrollHeight });
  Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => clientHeight });
  Object.defineProperty(el, 'scrollTop', {
    configurable: true,
    get: () => top,
    set(value: number) {
      const next = Math.max(0, Math.min(value, scrollHeight - clientHeight));
      if (next === top) return;
      top = next;
      el.dispatchEvent(new Event('scroll'));
    },
  });
}

function scrollTo(offset: number) {
  act(() => {
    container().scrollTop = offset;
  });
}

describe('MobiReader', () => {
  it.each(Object.keys(manifest))('shows every section of %s in one column', async (name) => {
    const path = `/books/${name}`;
    host.files.set(path, fixture(name));
    const expected = manifest[name];
    const calls = reporters();
    render(view(path, calls));
    await settle();

    const title = (await openMobiBook(fixture(name))).getMetadata().title;
    expect(calls.onMetaChange.mock.calls).toEqual([[{ title }]]);
    expect(calls.onCalculating.mock.calls.at(0)).toEqual([true]);
    expect(calls.onCalculating.mock.calls.at(-1)).toEqual([false]);
    const ids = Array.from({ length: expected.sections }, (_, i) => String(i));
    expect(anchorIds()).toEqual(ids.map((id) => `chapter-${id}`));
    expect(calls.onTocChange).toHaveBeenCalledTimes(1);
    const toc = calls.onTocChange.mock.calls[0][0] as { id: string; label: string }[];
    expect(toc.map(({ id, label }) => [id, label])).toEqual(ids.map((id) => [id, `Chapter ${Number(id) + 1}`]));
    if (expected.imageInChapter !== undefined) {
      const anchor = book().querySelector(`#chapter-${expected.imageInChapter}`)!;
      expect(anchor.nextElementSibling!.innerHTML).toMatch(/<img src="blob:test\/\d+"/);
    }
    // jsdom's content fits the view: no progress, no current section, no position.
    await advance(positionSaveDelayMs + 100);
    expect(calls.onProgressChange).not.toHaveBeenCalled();
    expect(calls.onCurrentChapterChange).not.toHaveBeenCalled();
    expect(positions()).toEqual({});
  });

  it(`restores the stored place, reports scrolling and the current section, and saves ${positionSaveDelayMs} ms later`, async () => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    host.setStoreFile(storeName, { positions: { '/books/a.mobi': 50 } });
    for (const [id, top] of [
      ['chapter-0', 72],
      ['chapter-1', 500],
      ['chapter-2', 1500],
      ['chapter-3', 1500],
      ['chapter-4', 1900],
      ['chapter-5', 2500],
    ] as const) {
      tops.set(id, top);
    }
    const calls = reporters();
    render(view('/books/a.mobi', calls));
    layout(2600); // a range of 2,000 px
    await settle();

    // The first report is made before the restore applies; the restore's scroll reports 50%.
    expect(calls.onProgressChange.mock.calls).toEqual([
      ['0%', 0],
      ['50%', 50],
    ]);
    expect(container().scrollTop).toBe(1000);
    expect(calls.onCurrentChapterChange.mock.calls).toEqual([['0'], ['1']]);

    scrollTo(667);
    scrollTo(670); // 33.5 rounds up
    scrollTo(1420); // sections 2 and 3 start at one offset: the first is shown
    expect(progressReports(calls).slice(2)).toEqual(['33%', '34%', '71%']);
    expect(calls.onCurrentChapterChange.mock.calls.at(-1)).toEqual(['2']);
    await advance(positionSaveDelayMs - 1);
    expect(positions()['/books/a.mobi']).toBe(50);
    await advance(1);
    expect(positions()['/books/a.mobi']).toBe(71);

    // Unmounting cancels nothing: a pending save still runs; the view reports nothing more.
    scrollTo(2000);
    const reports = calls.onProgressChange.mock.calls.length;
    cleanup();
    await advance(positionSaveDelayMs);
    expect(positions()['/books/a.mobi']).toBe(100);
    expect(calls.onProgressChange.mock.calls.length).toBe(reports);
  });

  it('measures the section starts once, and again only when the book root or the column changes size', async () => {
    // jsdom has no resize observer: this one reports what the test tells it to.
    const observed: { callback: ResizeObserverCallback; targets: Element[] }[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        entry: { callback: ResizeObserverCallback; targets: Element[] };
        constructor(callback: ResizeObserverCallback) {
          this.entry = { callback, targets: [] };
          observed.push(this.entry);
        }
        observe(target: Element) {
          this.entry.targets.push(target);
        }
        disconnect() {}
      },
    );
    const report = (height: number) =>
      act(() => {
        for (const { callback, targets } of observed) {
          const entries = targets.map((target) => ({ target, borderBoxSize: [{ inlineSize: 0, blockSize: height }] }));
          callback(entries as unknown as ResizeObserverEntry[], {} as ResizeObserver);
        }
      });
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    tops.set('chapter-0', 72).set('chapter-1', 500);
    const calls = reporters();
    render(view('/books/a.mobi', calls));
    layout(2600);
    await settle();
    const current = () => calls.onCurrentChapterChange.mock.calls.at(-1);

    tops.set('chapter-1', 100); // laid out anew, but nothing reported a new size yet
    scrollTo(50);
    expect(current()).toEqual(['0']);
    report(0); // the observer's first report: the size they were measured at (jsdom's 0 x 0)
    scrollTo(60);
    expect(current()).toEqual(['0']);
    report(900); // a new size
    scrollTo(70);
    expect(current()).toEqual(['1']);
  });

  it.each([[undefined], ['epubcfi(/6/2)'], [-1], [101]])('restores 0 for a stored position of %j', async (stored) => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    if (stored !== undefined) host.setStoreFile(storeName, { positions: { '/books/a.mobi': stored } });
    const calls = reporters();
    render(view('/books/a.mobi', calls));
    layout(2600);
    await settle();
    expect(container().scrollTop).toBe(0);
    expect(calls.onProgressChange.mock.calls).toEqual([['0%', 0]]);
  });

  it('keeps the same share of the book at the top when the text re-flows, not for a new background', async () => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    const calls = reporters();
    const { rerender } = render(view('/books/a.mobi', calls));
    layout(2600);
    await settle();
    scrollTo(800); // 40 %

    layout(3600); // a larger line spacing makes the book taller
    rerender(
      view('/books/a.mobi', calls, {
        lineHeight: 2,
        fontSize: 120,
        fontFamily: 'Verdana, sans-serif',
        fontColor: '#ff0000',
      }),
    );
    expect(container().scrollTop).toBe(800); // not before the next frame
    await advance(20);
    expect(container().scrollTop).toBe(1200);
    expect(calls.onProgressChange.mock.calls.at(-1)).toEqual(['40%', 40]);
    expect(content().style).toMatchObject({
      lineHeight: '2',
      fontSize: '1.32rem',
      fontFamily: 'Verdana, sans-serif',
      color: 'var(--fg)',
    });

    scrollTo(1500);
    layout(3000);
    rerender(
      view('/books/a.mobi', calls, {
        lineHeight: 2,
        fontSize: 120,
        fontFamily: 'Verdana, sans-serif',
        backgroundColor: '#fdf6e3',
      }),
    );
    await advance(20);
    expect(container().scrollTop).toBe(1500);
    expect(container().style.background).toMatch(/#fdf6e3|rgb\(253, 246, 227\)/);
  });

  it('scrolls by 85 % of the visible height on ArrowDown and ArrowUp, wherever the focus is', async () => {
    const calls = reporters();
    render(
      <>
        {view('/books/none.mobi', calls)}
        <input aria-label="field" type="number" />
      </>,
    );
    layout(2600, 600);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await settle(); // the read is refused; the keys work all the same
    const field = document.querySelector('input')!;
    field.focus();
    const cases: [Window | Element, string, number | null][] = [
      [window, 'ArrowDown', 510],
      [field, 'ArrowUp', -510],
      [field, 'ArrowLeft', null],
      [window, 'PageDown', null],
    ];
    for (const [target, key, top] of cases) {
      scrollBy.mockClear();
      const notCancelled = fireEvent.keyDown(target, { key });
      expect(notCancelled, key).toBe(top === null);
      expect(scrollBy.mock.calls, key).toEqual(top === null ? [] : [[{ top, behavior: 'smooth' }]]);
    }
    cleanup();
    scrollBy.mockClear();
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(scrollBy).not.toHaveBeenCalled();
  });

  it('shows a chapter smoothly and gives links no handling of its own', async () => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    const calls = reporters();
    render(view('/books/a.mobi', calls));
    await settle();

    tops.set('chapter-3', 1500);
    const toc = calls.onTocChange.mock.calls[0][0] as { navigate: () => void }[];
    toc[3].navigate();
    // Only the column scrolls, down to the anchor; nothing scrolls an ancestor or sideways.
    expect(scrollToFn.mock.contexts).toEqual([container()]);
    expect(scrollToFn).toHaveBeenLastCalledWith({ top: 1500, behavior: 'smooth' });
    expect(scrollIntoView).not.toHaveBeenCalled();

    // A "filepos:" link is neither followed nor blocked by the view.
    const link = book().querySelector('a[href="filepos:0000000544"]')!;
    expect(fireEvent.click(link)).toBe(true);
    expect(scrollToFn).toHaveBeenCalledTimes(1);
  });

  it('puts no script, handler or script URL of a book into the page', async () => {
    const markup =
      '<html><head></head><body><p onclick="alert(1)">one</p><script>alert(2)</script>' +
      '<mbp:pagebreak/><a href=" javascript:alert(3)">two</a><img src="x" onerror="alert(4)"></body></html>';
    host.files.set('/books/bad.mobi', simpleBook([markup], { title: 'Bad' }));
    const calls = reporters();
    render(view('/books/bad.mobi', calls));
    await settle();
    expect(book().innerHTML).toBe(
      '<div id="chapter-0"></div><div class="mobi-section" lang="en"><p>one</p></div><div id="chapter-1"></div><div class="mobi-section" lang="en"><a>two</a><img></div>',
    );
    expect(content().childNodes).toHaveLength(0);
  });

  it('keeps nothing of a hostile book that runs, frames, submits or loads from elsewhere', async () => {
    host.files.set('/books/hostile.mobi', hostileBook('http://remote.test'));
    const calls = reporters();
    render(view('/books/hostile.mobi', calls));
    await settle();
    const root = book();
    expect(anchorIds()).toEqual(['chapter-0', 'chapter-1', 'chapter-2']);
    expect(root.textContent).toContain('Line 29 of the last section.');
    expect(
      root.querySelectorAll(
        'script, iframe, frame, object, embed, svg, math, form, input, button, meta, base, link, title, source, track, picture',
      ),
    ).toHaveLength(0);
    const html = root.innerHTML;
    expect(html).not.toMatch(/remote\.test|javascript:|srcdoc|ping=|:host|@import|recindex/i);
    for (const element of Array.from(root.querySelectorAll('*'))) {
      for (const { name, value } of Array.from(element.attributes)) {
        expect(name.startsWith('on'), name).toBe(false);
        if (name === 'src' || name === 'poster') expect(value).toMatch(/^blob:test\/\d+$/);
        if (name === 'href') expect(value).toMatch(/^(filepos:\d+|#\S*)$/);
      }
    }
    // The SVG record is shown, as an image only.
    expect(root.querySelector('img#svg-image')!.getAttribute('src')).toMatch(/^blob:test\/\d+$/);
  });

  it('revokes a book\u2019s object URLs once another book replaces it, and at unmount', async () => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    host.files.set('/books/b.mobi', fixture('cover.mobi'));
    const revoke = vi.fn();
    URL.revokeObjectURL = revoke;
    const calls = reporters();
    const { rerender } = render(view('/books/a.mobi', calls));
    await settle();
    const shownA = Array.from(book().querySelectorAll('img'), (img) => img.getAttribute('src'));
    expect(shownA.length).toBeGreaterThan(0);
    expect(revoke).not.toHaveBeenCalled();

    rerender(view('/books/b.mobi', calls));
    await settle();
    const shownB = Array.from(book().querySelectorAll('img'), (img) => img.getAttribute('src'));
    expect(revoke.mock.calls.map(([url]) => url).sort()).toEqual([...new Set(shownA)].sort());
    revoke.mockClear();
    cleanup();
    expect(revoke.mock.calls.map(([url]) => url)).toEqual(expect.arrayContaining(shownB));
  });

  it('after a switch reports and saves only for the new book, from the offset left over', async () => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    host.files.set('/books/b.mobi', fixture('no-toc.mobi'));
    host.setStoreFile(storeName, { positions: { '/books/b.mobi': 10 } });
    let release = () => {};
    const calls = reporters();
    const { rerender } = render(view('/books/a.mobi', calls));
    layout(2600);
    await settle();
    scrollTo(1000);
    await advance(positionSaveDelayMs);
    expect(positions()['/books/a.mobi']).toBe(50);

    host.hook = (cmd) => (cmd === 'fs.readFile' ? new Promise<void>((resolve) => (release = resolve)) : undefined);
    rerender(view('/books/b.mobi', calls));
    await settle();
    const before = calls.onProgressChange.mock.calls.length;
    scrollTo(1200); // the old book's listener is gone
    expect(calls.onProgressChange.mock.calls.length).toBe(before);
    expect(anchorIds()).toHaveLength(manifest['old-palmdoc.mobi'].sections); // kept until replaced

    release();
    await settle();
    expect(anchorIds()).toHaveLength(manifest['no-toc.mobi'].sections);
    expect(progressReports(calls).slice(before)).toEqual(['60%', '10%']);
    await advance(positionSaveDelayMs);
    expect(positions()).toEqual({ '/books/a.mobi': 50, '/books/b.mobi': 10 });
  });

  it('a book that fails after another leaves the view empty and saves nothing for either', async () => {
    host.files.set('/books/a.mobi', fixture('old-palmdoc.mobi'));
    host.files.set('/books/junk.mobi', new TextEncoder().encode('not a book'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = reporters();
    const { rerender } = render(view('/books/a.mobi', calls));
    layout(2600);
    await settle();
    scrollTo(1000);
    await advance(positionSaveDelayMs);
    expect(anchorIds().length).toBeGreaterThan(0);

    rerender(view('/books/junk.mobi', calls));
    await settle();
    expect(calls.onMetaChange.mock.calls.at(-1)).toEqual([{ title: 'Error loading MOBI' }]);
    expect(book()?.childNodes ?? []).toHaveLength(0);
    const reports = calls.onProgressChange.mock.calls.length;
    scrollTo(1500);
    await advance(positionSaveDelayMs);
    expect(calls.onProgressChange.mock.calls.length).toBe(reports);
    expect(positions()).toEqual({ '/books/a.mobi': 50 });
  });

  it.each([
    ['a refused file read', '/elsewhere/none.mobi', null],
    ['bytes that are no MOBI book', '/books/junk.mobi', new TextEncoder().encode('not a book')],
  ])('reports "Error loading MOBI" after %s', async (_name, path, bytes) => {
    if (bytes) host.files.set(path, bytes);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = reporters();
    render(view(path, calls));
    await settle();

    expect(consoleError).toHaveBeenCalledWith('Failed to load MOBI:', expect.anything());
    expect(calls.onMetaChange.mock.calls.at(-1)).toEqual([{ title: 'Error loading MOBI' }]);
    expect(calls.onCalculating.mock.calls.at(-1)).toEqual([false]);
    expect(calls.onTocChange).not.toHaveBeenCalled();
    expect(book()?.childNodes ?? []).toHaveLength(0);
  });

  it('reads a book whose markup names a missing image, a place past its end and unknown elements', async () => {
    const markup =
      '<body><p>Before <img recindex="5"> after.</p><p><a filepos=99999999>Far link</a></p>' +
      '<dialog open>Dialog text</dialog><search>Search text</search><p popover>Popover text</p></body>';
    host.files.set('/books/broken.mobi', simpleBook([markup]));
    const calls = reporters();
    render(view('/books/broken.mobi', calls));
    await settle();

    expect(calls.onMetaChange.mock.calls.at(-1)).toEqual([{ title: 'Full Title' }]);
    const section = book().querySelector('.mobi-section')!;
    expect(section.querySelector('img')).toBeNull();
    expect(section.textContent).toContain('Before  after.');
    expect(section.textContent).toContain('Far link');
    expect(section.textContent).toContain('Search text');
    expect(section.textContent).toContain('Popover text');
  });

  it('reports nothing for a load abandoned by a switch, even when it then fails', async () => {
    host.files.set('/books/b.mobi', fixture('old-palmdoc.mobi'));
    let fail = (_reason: string) => {};
    host.hook = (cmd, args) =>
      cmd === 'fs.readFile' && args.path === '/books/a.mobi'
        ? new Promise<void>((_resolve, reject) => (fail = reject))
        : undefined;
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const calls = reporters();
    const { rerender } = render(view('/books/a.mobi', calls));
    await settle();
    rerender(view('/books/b.mobi', calls));
    await settle();
    fail('forbidden path: /books/a.mobi');
    await settle();

    expect(consoleError).toHaveBeenCalledWith('Failed to load MOBI:', expect.anything());
    expect(calls.onMetaChange.mock.calls).toEqual([[{ title: 'The Lighthouse Keeper\u2019s Log' }]]);
    expect(calls.onCalculating.mock.calls.at(-1)).toEqual([false]);
    expect(anchorIds()).toHaveLength(6);
  });

  describe('a book bigger than the first step', () => {
    // Four sections of some 100,000 characters after an empty one: the first step takes two.
    const paragraph = `<p>${'word '.repeat(20_000)}</p>`;
    const text = new TextEncoder().encode(
      '<body>' + Array.from({ length: 4 }, (_, k) => `<mbp:pagebreak/><h1>S${k}</h1>${paragraph}`).join('') + '</body>',
    );
    const records = Array.from({ length: Math.ceil(text.length / 4096) }, (_, k) =>
      text.subarray(k * 4096, (k + 1) * 4096),
    );

    async function firstStep() {
      for (let round = 0; round < 50 && anchorIds().length === 0; round++) await advance(0);
    }

    it('shows the first sections at once and the rest in later steps, then reports the chapters', async () => {
      host.files.set('/books/big.mobi', simpleBook(records));
      const calls = reporters();
      render(view('/books/big.mobi', calls));
      await firstStep();
      expect(anchorIds()).toEqual(['chapter-0', 'chapter-1']);
      expect(calls.onTocChange).not.toHaveBeenCalled();
      await settle();
      expect(anchorIds()).toEqual(['chapter-0', 'chapter-1', 'chapter-2', 'chapter-3', 'chapter-4']);
      expect(Array.from(book().querySelectorAll('h1'), (h) => h.textContent)).toEqual(['S0', 'S1', 'S2', 'S3']);
      expect(calls.onTocChange).toHaveBeenCalledTimes(1);
      expect(calls.onTocChange.mock.calls[0][0]).toHaveLength(5);
      expect(calls.onCalculating.mock.calls.at(-1)).toEqual([false]);
    });

    it('shows the sections of the first records before the book is opened whole', async () => {
      let release = () => {};
      const loadText = MobiFile.prototype.loadText;
      vi.spyOn(MobiFile.prototype, 'loadText').mockImplementation(async function (this: MobiFile, pause) {
        await new Promise<void>((resolve) => (release = resolve));
        return loadText.call(this, pause);
      });
      host.files.set('/books/big.mobi', simpleBook(records));
      render(view('/books/big.mobi', reporters()));
      await firstStep();
      await settle();
      expect(anchorIds()).toEqual(['chapter-0', 'chapter-1']);
      release();
      await settle();
      expect(Array.from(book().querySelectorAll('h1'), (h) => h.textContent)).toEqual(['S0', 'S1', 'S2', 'S3']);
    });
  });
});
