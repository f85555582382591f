// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { StrictMode, useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostMissingText } from '../host/bridge';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../testing/memoryHost';
import { recordReadingProgress } from '../stats/progress';
import { App } from './App';
import { fileExtension } from '../common/fileExtension';
import { loadErrorTitleOf, loadErrorTitles, type ReaderViewProps } from '../readers/contract';
import { autoHideDelayMs, bookMetaWriteDelayMs } from '../common/timings';

// Stand-in reader views: the latest props of each and the identity of its mounted instance.
const views = vi.hoisted(() => ({
  props: {} as Record<string, ReaderViewProps>,
  instance: {} as Record<string, object>,
}));

vi.mock('../readers/epub/view/EpubReader', () => ({ EpubReader: fakeView('epub') }));
vi.mock('../readers/pdf/PdfReader', () => ({ PdfReader: fakeView('pdf') }));
vi.mock('../readers/mobi/MobiReader', () => ({ MobiReader: fakeView('mobi') }));
vi.mock('../stats/progress', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../stats/progress')>()),
  recordReadingProgress: vi.fn(async () => {}),
}));

function fakeView(name: string) {
  return function FakeView(props: ReaderViewProps) {
    views.props[name] = props;
    views.instance[name] = useRef({}).current;
    return <div className="fake-view" data-view={name} />;
  };
}

const storeName = 'app-store.json';
const productName = 'Lumetra E-Book Reader';
let host: MemoryHost;

beforeEach(() => {
  vi.useFakeTimers();
  host = installMemoryHost();
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('data-bars');
  vi.mocked(recordReadingProgress).mockClear();
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
  vi.useRealTimers();
  views.props = {};
  views.instance = {};
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const settle = () => advance(0);

async function start(stored: Record<string, unknown>) {
  host.setStoreFile(storeName, stored);
  const result = render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  await settle();
  return result;
}

const $ = (selector: string) => document.querySelector(selector) as HTMLElement;
const title = () => $('.toolbar-title').textContent;
const sidebarOpen = () => !$('aside.sidebar').classList.contains('collapsed');
const dataUi = () => $('.reader-main').getAttribute('data-ui');
const stored = () => host.storeData(storeName) ?? {};
const button = (label: string) => $(`button[aria-label="${label}"]`);
const entry = (path: string) =>
  [...document.querySelectorAll<HTMLElement>('li.recent-item')].find((li) => li.title === path)!;
const bookMetaWrites = () =>
  host.calls.filter((call) => call.cmd === 'store.set' && call.args.key === 'bookMeta').length;

async function report(fn: () => void) {
  await act(async () => fn());
}

// The EPUB view's reports of input over its book's frames.
const epubActivity = () => act(() => views.props.epub.onActivity?.());
const epubContentClick = () => act(() => views.props.epub.onContentClick?.());

it('knows the load error title of each reader view', () => {
  expect(loadErrorTitles).toEqual(new Set(['Error loading book', 'Error loading PDF', 'Error loading MOBI']));
});

describe('App start-up', () => {
  it('restores the stored book, theme and settings, closes the sidebar and writes nothing', async () => {
    host.setStoreFile(storeName, {
      theme: 'dark',
      readerSettings: { fontSize: 120 },
      lastOpenedBook: '/books/a.epub',
      bookMeta: { '/books/a.epub': { title: 'Stored', percentage: 40 } },
      recentFiles: ['/books/a.epub'],
    });
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    await settle();

    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(views.props.epub.filePath).toBe('/books/a.epub');
    expect(views.props.epub.theme).toBe('dark');
    expect(views.props.epub.progress).toBeNull();
    expect(views.props.epub.readerSettings).toEqual({ fontSize: 120 });
    expect(sidebarOpen()).toBe(false);
    expect(title()).toBe(productName);
    expect(host.calls.filter((call) => call.cmd !== 'store.load' && call.cmd !== 'store.get')).toEqual([]);
  });

  it('without a stored book shows the placeholder, an open sidebar and bars that never hide', async () => {
    await start({ autoHideUI: true });
    expect($('.reader-main .reader-empty').textContent).toBe('Open a book to start reading');
    expect(sidebarOpen()).toBe(true);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    await advance(3 * autoHideDelayMs);
    expect(dataUi()).toBe('visible');
  });

  it('draws the first frame with the bars in place and fixes them after it, restored values or not', async () => {
    await start({ theme: 'dark', recentFiles: ['/books/a.epub'] });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(entry('/books/a.epub')).toBeDefined();
    expect(document.documentElement.hasAttribute('data-bars')).toBe(false);
    await advance(50);
    expect(document.documentElement.getAttribute('data-bars')).toBe('fixed');
  });

  it('keeps the other restored values when one read fails', async () => {
    host.setStoreFile(storeName, { theme: 'dark', lastOpenedBook: '/books/a.pdf' });
    host.hook = (cmd, args) => {
      if (cmd === 'store.get' && args.key === 'autoHideUI') throw 'store failed';
    };
    render(<App />);
    await settle();
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(views.props.pdf.filePath).toBe('/books/a.pdf');
    expect(button('Toggle auto-hide UI').title).toBe('Auto-hide UI: off (always visible)');
  });

  it('without a host bridge says so where the book would be, with the sidebar closed and no reader', async () => {
    uninstallMemoryHost();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<App />);
    await settle();
    expect($('.reader-main [role="alert"]').textContent).toBe(hostMissingText);
    expect($('.reader-main .reader-empty').textContent).not.toBe('Open a book to start reading');
    expect(views.props).toEqual({});
    expect(sidebarOpen()).toBe(false);
    vi.mocked(console.error).mockRestore();
  });
});

describe('App switching books', () => {
  const library = {
    lastOpenedBook: '/books/a.epub',
    recentFiles: ['/books/a.epub', '/books/b.pdf', '/books/c.epub'],
    bookMeta: { '/books/b.pdf': { percentage: 36.6, totalPages: 200 } },
  };

  it('writes the pending patch at once, stores the new book and shows its rounded percentage', async () => {
    await start(library);
    await report(() => views.props.epub.onProgressChange('12%', 12));
    expect(recordReadingProgress).toHaveBeenCalledWith('/books/a.epub', 12, undefined);

    fireEvent.click(entry('/books/b.pdf'));
    await settle();
    expect(stored().bookMeta).toEqual({
      '/books/a.epub': { percentage: 12 },
      '/books/b.pdf': { percentage: 36.6, totalPages: 200 },
    });
    expect(stored().lastOpenedBook).toBe('/books/b.pdf');
    expect(views.props.pdf.filePath).toBe('/books/b.pdf');
    expect(views.props.pdf.progress).toBe('37%');
    expect(title()).toBe(productName);

    // No stored percentage: no progress text.
    fireEvent.click(entry('/books/c.epub'));
    await settle();
    expect(views.props.epub.progress).toBeNull();
    await advance(5 * bookMetaWriteDelayMs);
    expect(bookMetaWrites()).toBe(1);
  });

  it('opening the current book again changes and writes nothing', async () => {
    await start(library);
    const instance = views.instance.epub;
    const callsBefore = host.calls.length;
    host.dialogAnswers.push('/books/a.epub');
    fireEvent.click($('.open-btn'));
    await settle();
    expect(stored().recentFiles).toEqual(library.recentFiles);
    expect(host.calls.slice(callsBefore).some((call) => call.args.key === 'lastOpenedBook')).toBe(false);
    expect(views.instance.epub).toBe(instance);
  });

  it('files a report under the book current when it arrives, not under the book of the view', async () => {
    await start(library);
    const firstBookCallbacks = views.props.epub;
    const instance = views.instance.epub;
    fireEvent.click(entry('/books/c.epub'));
    await settle();
    expect(views.instance.epub).toBe(instance);
    expect(views.props.epub.filePath).toBe('/books/c.epub');
    await report(() => firstBookCallbacks.onProgressChange('5%', 5));
    expect(recordReadingProgress).toHaveBeenLastCalledWith('/books/c.epub', 5, undefined);
  });
});

describe('App reports', () => {
  it('merges title and progress of one book into one debounced write and credits at once', async () => {
    await start({ lastOpenedBook: '/books/b.pdf', recentFiles: ['/books/b.pdf'] });
    await report(() => views.props.pdf.onMetaChange({ title: 'Dune' }));
    await report(() => views.props.pdf.onProgressChange('Page 3 of 10 · 30%', 30, { currentPage: 3, totalPages: 10 }));
    expect(title()).toBe('Dune');
    expect(views.props.pdf.progress).toBe('Page 3 of 10 · 30%');
    expect(recordReadingProgress).toHaveBeenCalledWith('/books/b.pdf', 30, 3);

    await advance(bookMetaWriteDelayMs - 1);
    expect(bookMetaWrites()).toBe(0);
    await advance(1);
    expect(stored().bookMeta).toEqual({ '/books/b.pdf': { title: 'Dune', percentage: 30, totalPages: 10 } });
    expect(bookMetaWrites()).toBe(1);
    expect($('.recent-name').textContent).toBe('Dune');
    expect($('.recent-pct').textContent).toBe('30%');
  });

  it.each([
    [
      'the page is hidden',
      () => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      },
    ],
    ['the page is unloaded', () => window.dispatchEvent(new Event('pagehide'))],
  ])('writes a pending book record at once when %s', async (_name, leave) => {
    await start({ lastOpenedBook: '/books/a.epub' });
    await report(() => views.props.epub.onProgressChange('40%', 40));
    Object.defineProperty(document, 'visibilityState', { configurable: true, value: 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
    await settle();
    expect(bookMetaWrites()).toBe(0);
    leave();
    await settle();
    expect(stored().bookMeta).toEqual({ '/books/a.epub': { percentage: 40 } });
    delete (document as { visibilityState?: unknown }).visibilityState;
  });

  it('stores and credits a percentage of 0, and takes a report without one as text only', async () => {
    await start({ lastOpenedBook: '/books/a.mobi' });
    await report(() => views.props.mobi.onProgressChange('0%', 0));
    await advance(bookMetaWriteDelayMs);
    expect(recordReadingProgress).toHaveBeenCalledWith('/books/a.mobi', 0, undefined);
    expect(stored().bookMeta).toEqual({ '/books/a.mobi': { percentage: 0 } });

    vi.mocked(recordReadingProgress).mockClear();
    await report(() => views.props.mobi.onProgressChange('Loading', undefined));
    await advance(bookMetaWriteDelayMs);
    expect(recordReadingProgress).not.toHaveBeenCalled();
    expect(bookMetaWrites()).toBe(1);
  });

  it.each([
    [{ title: '' }, ''],
    [{}, productName],
  ])('a title report %j shows %j and stores nothing', async (payload, shown) => {
    await start({ lastOpenedBook: '/books/a.epub' });
    await report(() => views.props.epub.onMetaChange({ title: 'First' }));
    await report(() => views.props.epub.onMetaChange(payload));
    expect(title()).toBe(shown);
    await advance(bookMetaWriteDelayMs);
    expect(stored().bookMeta).toEqual({ '/books/a.epub': { title: 'First' } });
  });

  it('shows a load error title without storing it, so the book keeps its name', async () => {
    const books = ['/books/a.epub', '/books/b.pdf', '/books/c.mobi'];
    await start({ lastOpenedBook: books[0], recentFiles: books, bookMeta: { '/books/b.pdf': { title: 'Kept' } } });
    const errors = [loadErrorTitleOf.epub, loadErrorTitleOf.pdf, loadErrorTitleOf.mobi];
    for (const [index, book] of books.entries()) {
      if (index > 0) fireEvent.click(entry(book).querySelector('.recent-name')!);
      await settle();
      const view = views.props[fileExtension(book)];
      await report(() => view.onMetaChange({ title: errors[index] }));
      expect(title()).toBe(errors[index]);
      await report(() => view.onProgressChange('', 0));
    }
    await advance(bookMetaWriteDelayMs);
    expect(stored().bookMeta).toEqual({
      '/books/a.epub': { percentage: 0 },
      '/books/b.pdf': { title: 'Kept', percentage: 0 },
      '/books/c.mobi': { percentage: 0 },
    });
    expect([...document.querySelectorAll('.recent-name')].map((name) => name.textContent)).toEqual([
      'a.epub',
      'Kept',
      'c.mobi',
    ]);
  });

  it('ignores every report that arrives while no book is current', async () => {
    await start({ lastOpenedBook: '/books/a.epub', recentFiles: ['/books/a.epub'] });
    const callbacks = views.props.epub;
    await removeViaMenu('/books/a.epub');
    expect($('.reader-main .reader-empty').textContent).toBe('Open a book to start reading');

    await report(() => callbacks.onProgressChange('50%', 50));
    await report(() => callbacks.onMetaChange({ title: 'Late' }));
    await advance(bookMetaWriteDelayMs);
    expect(recordReadingProgress).not.toHaveBeenCalled();
    expect(stored().bookMeta).toBeUndefined();
  });
});

async function removeViaMenu(path: string) {
  fireEvent.click(entry(path).querySelector('.recent-item-menu-btn')!);
  await settle();
  fireEvent.click(
    [...document.querySelectorAll('.recent-item-dropdown button')].find((b) => b.textContent === 'Remove from list')!,
  );
  fireEvent.click($('.settings-btn.primary'));
  await settle();
}

describe('App removal', () => {
  it('closes the current book and clears the last opened book; another book leaves App alone', async () => {
    await start({
      lastOpenedBook: '/books/a.epub',
      recentFiles: ['/books/a.epub', '/books/b.epub'],
    });
    await report(() => views.props.epub.onMetaChange({ title: 'A' }));
    await removeViaMenu('/books/b.epub');
    expect(title()).toBe('A');
    expect(views.props.epub.filePath).toBe('/books/a.epub');
    expect(stored().lastOpenedBook).toBe('/books/a.epub');

    await removeViaMenu('/books/a.epub');
    expect(title()).toBe(productName);
    expect($('.reader-main .reader-empty')).not.toBeNull();
    expect('lastOpenedBook' in stored()).toBe(false);
    expect(stored().recentFiles).toEqual([]);
    // The pending title of the removed book is still written.
    await advance(bookMetaWriteDelayMs);
    expect(stored().bookMeta).toEqual({ '/books/a.epub': { title: 'A' } });
  });
});

describe('App auto-hide', () => {
  it(`hides the bars ${autoHideDelayMs} ms after the last mouse movement over the reader area`, async () => {
    await start({ lastOpenedBook: '/books/a.epub', autoHideUI: true });
    expect(dataUi()).toBe('visible');
    await advance(autoHideDelayMs - 1);
    expect(dataUi()).toBe('visible');
    await advance(1);
    expect(dataUi()).toBe('hidden');

    // Neither the sidebar nor keys count as activity.
    fireEvent.mouseMove($('aside.sidebar'));
    fireEvent.keyDown($('.reader-main'), { key: 'a' });
    expect(dataUi()).toBe('hidden');

    fireEvent.mouseMove($('.fake-view'));
    expect(dataUi()).toBe('visible');
    await advance(autoHideDelayMs - 1000);
    fireEvent.mouseMove($('.toolbar'));
    await advance(autoHideDelayMs - 1);
    expect(dataUi()).toBe('visible');
    await advance(1);
    expect(dataUi()).toBe('hidden');

    epubActivity();
    expect(dataUi()).toBe('visible');
    await advance(autoHideDelayMs);
    expect(dataUi()).toBe('hidden');
  });

  it('with auto-hide off never hides the bars, whatever the mouse does', async () => {
    await start({ lastOpenedBook: '/books/a.epub' });
    fireEvent.mouseMove($('.fake-view'));
    epubActivity();
    await advance(3 * autoHideDelayMs);
    expect(dataUi()).toBe('visible');
  });

  it('turning auto-hide off shows the bars at once and for good; on again re-arms', async () => {
    await start({ lastOpenedBook: '/books/a.epub', autoHideUI: true });
    await advance(autoHideDelayMs);
    expect(dataUi()).toBe('hidden');
    fireEvent.click(button('Toggle auto-hide UI'));
    await settle();
    expect(dataUi()).toBe('visible');
    expect(stored().autoHideUI).toBe(false);
    await advance(3 * autoHideDelayMs);
    expect(dataUi()).toBe('visible');

    fireEvent.click(button('Toggle auto-hide UI'));
    await settle();
    expect(stored().autoHideUI).toBe(true);
    await advance(autoHideDelayMs);
    expect(dataUi()).toBe('hidden');
  });
});

describe('App sidebar, theme and context menu', () => {
  it('closes the sidebar on reader-area clicks only', async () => {
    await start({});
    fireEvent.click(button('Toggle sidebar'));
    expect(sidebarOpen()).toBe(false);
    fireEvent.click(button('Toggle sidebar'));
    expect(sidebarOpen()).toBe(true);
    expect(button('Toggle sidebar').title).toBe('Hide sidebar');

    fireEvent.click(button('Settings'));
    expect(sidebarOpen()).toBe(false);
    fireEvent.click(button('Toggle sidebar'));
    fireEvent.click($('.reader-empty'));
    expect(sidebarOpen()).toBe(false);

    // The sidebar's own clicks do not close it; its close button does.
    fireEvent.click(button('Toggle sidebar'));
    fireEvent.click($('.sidebar-tab'));
    expect(sidebarOpen()).toBe(true);
    fireEvent.click(button('Close sidebar'));
    expect(sidebarOpen()).toBe(false);
  });

  it("closes the sidebar on the EPUB view's content clicks", async () => {
    await start({ lastOpenedBook: '/books/a.epub' });
    expect(sidebarOpen()).toBe(false);
    epubContentClick(); // a closed sidebar stays closed
    expect(sidebarOpen()).toBe(false);
    fireEvent.click(button('Toggle sidebar'));
    expect(sidebarOpen()).toBe(true);
    epubContentClick();
    expect(sidebarOpen()).toBe(false);
  });

  it('keeps the covered toggle out of the Tab order and moves the focus between toggle and sidebar', async () => {
    await start({});
    const toggle = button('Toggle sidebar');
    expect(toggle.tabIndex).toBe(-1);
    button('Close sidebar').focus();
    fireEvent.click(button('Close sidebar'));
    expect(sidebarOpen()).toBe(false);
    expect(document.activeElement).toBe(toggle);
    expect(toggle.tabIndex).toBe(0);
    expect($('aside.sidebar').hasAttribute('inert')).toBe(true);

    fireEvent.click(toggle);
    expect(sidebarOpen()).toBe(true);
    expect(document.activeElement?.textContent).toBe('Library');
  });

  it('switches the theme attribute and stores the theme', async () => {
    await start({ theme: 'dark' });
    fireEvent.click(button('Toggle theme'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(button('Toggle theme').title).toBe('Switch to dark');
    await settle();
    expect(stored().theme).toBe('light');
  });

  it('prevents the context menu over the page', async () => {
    await start({});
    expect(fireEvent.contextMenu($('.toolbar-title'))).toBe(false);
    expect(fireEvent.contextMenu($('.sidebar'))).toBe(false);
  });
});

describe('App dialogs', () => {
  const heading = (name: string) => document.querySelector(`[role="dialog"] h2`)?.textContent === name;

  it('the settings button opens the settings dialog; Save hands the stored record to the reader view', async () => {
    await start({
      lastOpenedBook: '/books/a.epub',
      recentFiles: ['/books/a.epub', '/books/b.epub'],
      readerSettings: { fontSize: 90 },
    });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    fireEvent.click(button('Settings'));
    await settle();
    expect(heading('Reader Settings')).toBe(true);

    // Switching books leaves the dialog open.
    fireEvent.click(entry('/books/b.epub'));
    await settle();
    expect(heading('Reader Settings')).toBe(true);

    fireEvent.change($('#settings-bg'), { target: { value: '#f0e6d2' } });
    fireEvent.click($('.settings-btn.primary'));
    await settle();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(stored().readerSettings).toEqual({ backgroundColor: '#f0e6d2', fontSize: 90 });
    expect(views.props.epub.readerSettings).toEqual({ backgroundColor: '#f0e6d2', fontSize: 90 });
  });

  it('closing the settings dialog without saving leaves the reader settings alone', async () => {
    await start({ lastOpenedBook: '/books/a.epub', readerSettings: { fontSize: 90 } });
    fireEvent.click(button('Settings'));
    await settle();
    fireEvent.change($('#settings-fontsize'), { target: { value: '140' } });
    fireEvent.click(button('Close settings'));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(views.props.epub.readerSettings).toEqual({ fontSize: 90 });
  });

  it('the statistics button opens the statistics dialog, which closes through its own button', async () => {
    await start({ recentFiles: ['/books/a.pdf'], bookMeta: { '/books/a.pdf': { totalPages: 12, percentage: 100 } } });
    fireEvent.click(button('Statistics'));
    await settle();
    expect(heading('Statistics')).toBe(true);
    expect([...document.querySelectorAll('.stat-card')].map((card) => card.textContent)).toContain('Finished1');
    fireEvent.click(button('Close statistics'));
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});
