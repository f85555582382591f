// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { holdFirstRead, installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../testing/memoryHost';
import { AppStore } from '../state/appStore';
import type { BookMeta } from '../state/types';
import type { TocItem } from '../readers/contract';
import { Sidebar } from './Sidebar';

const storeName = 'app-store.json';
let host: MemoryHost;

beforeEach(() => {
  vi.useFakeTimers();
  host = installMemoryHost();
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
  vi.useRealTimers();
});

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

interface Props {
  currentPath: string | null;
  toc: TocItem[];
  currentChapterId: string | null;
  allBookMeta: Record<string, BookMeta>;
  sidebarOpen: boolean;
}

async function mount(recentFiles: string[], initial: Partial<Props> = {}) {
  host.setStoreFile(storeName, { recentFiles });
  const handlers = {
    onBookMetaRefresh: vi.fn(),
    onOpenBook: vi.fn(),
    onClose: vi.fn(),
    onRemoveBook: vi.fn(),
  };
  let props: Props = {
    currentPath: null,
    toc: [],
    currentChapterId: null,
    allBookMeta: {},
    sidebarOpen: true,
    ...initial,
  };
  const element = () => (
    <StrictMode>
      <Sidebar {...props} {...handlers} />
    </StrictMode>
  );
  const result = render(element());
  await settle();
  const update = async (next: Partial<Props>) => {
    props = { ...props, ...next };
    result.rerender(element());
    await settle();
  };
  return { handlers, update };
}

const $ = (selector: string) => document.querySelector(selector) as HTMLElement | null;
const names = () => [...document.querySelectorAll('.recent-name')].map((el) => el.textContent);
const entry = (path: string) =>
  [...document.querySelectorAll<HTMLElement>('li.recent-item')].find((li) => li.title === path)!;
const menuButton = (path: string) => entry(path).querySelector<HTMLElement>('.recent-item-menu-btn')!;
const command = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.recent-item-dropdown button')].find(
    (b) => b.textContent === text,
  )!;
const openMenus = () => document.querySelectorAll('.recent-item-dropdown').length;
const tab = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.sidebar-tab')].find((b) => b.textContent === text)!;
const activeTab = () => $('.sidebar-tab.active')?.textContent;

function chapter(id: string, label: string, children?: TocItem[]): TocItem {
  return { id, label, navigate: vi.fn(), children };
}

describe('Sidebar library', () => {
  it('opens a book through the dialog, putting it first and keeping ten', async () => {
    const ten = Array.from({ length: 10 }, (_, i) => `/books/${i}.epub`);
    const { handlers } = await mount(ten, { currentPath: '/books/3.epub' });

    host.dialogAnswers.push('/books/3.epub'); // listed and current: moves up, App ignores it
    fireEvent.click($('.open-btn')!);
    await settle();
    expect(host.calls.find((call) => call.cmd === 'dialog.open')?.args).toEqual({
      filters: [{ name: 'Books', extensions: ['epub', 'mobi', 'pdf'] }],
      multiple: false,
      directory: false,
    });
    expect(names().slice(0, 3)).toEqual(['3.epub', '0.epub', '1.epub']);
    expect(handlers.onOpenBook).toHaveBeenLastCalledWith('/books/3.epub');

    host.dialogAnswers.push('D:\\New\\eleventh.pdf');
    fireEvent.click($('.open-btn')!);
    await settle();
    expect(names()).toHaveLength(10);
    expect(names()[0]).toBe('eleventh.pdf');
    expect(names()).not.toContain('9.epub');
    expect(host.storeData(storeName)?.recentFiles).toEqual([
      'D:\\New\\eleventh.pdf',
      '/books/3.epub',
      ...ten.filter((path) => path !== '/books/3.epub').slice(0, 8),
    ]);
    expect(handlers.onOpenBook).toHaveBeenLastCalledWith('D:\\New\\eleventh.pdf');
  });

  it('lets no late answer of a discarded first read overwrite the list', async () => {
    const release = holdFirstRead(host, 'recentFiles'); // strict mode's first mount reads, then is discarded
    await mount(['/a.epub', '/b.epub']);
    expect(names()).toEqual(['a.epub', 'b.epub']);
    await act(() => AppStore.removeRecentFile('/a.epub'));
    release();
    await settle();
    expect(names()).toEqual(['a.epub', 'b.epub']);
  });

  it('changes nothing when the dialog is cancelled or the list cannot be written', async () => {
    const { handlers } = await mount(['/books/a.epub']);
    fireEvent.click($('.open-btn')!); // empty answer queue: cancelled
    await settle();
    host.dialogAnswers.push('/books/b.epub');
    host.hook = (cmd) => {
      if (cmd === 'store.set') throw 'disk full';
    };
    fireEvent.click($('.open-btn')!);
    await settle();
    expect(names()).toEqual(['a.epub']);
    expect(handlers.onOpenBook).not.toHaveBeenCalled();
  });

  it('opens another entry without reordering and ignores a click on the current one', async () => {
    const { handlers } = await mount(['/a.epub', '/b.epub'], { currentPath: '/a.epub' });
    fireEvent.click(entry('/a.epub'));
    expect(handlers.onOpenBook).not.toHaveBeenCalled();
    fireEvent.click(entry('/b.epub'));
    expect(handlers.onOpenBook).toHaveBeenCalledWith('/b.epub');
    expect(names()).toEqual(['a.epub', 'b.epub']);
    expect(entry('/a.epub').classList.contains('active')).toBe(true);
  });

  it('shows name, tooltip, rounded percentage and bar, and enables "Mark as read" below 99', async () => {
    const paths = [
      'D:\\Books\\Dune.epub',
      'C:/x/Emma.pdf',
      '/t/titled.mobi',
      '/t/zero.epub',
      '/t/ninety-nine.epub',
      '/t/dir/',
    ];
    await mount(paths, {
      allBookMeta: {
        'D:\\Books\\Dune.epub': { percentage: 98.6 },
        '/t/titled.mobi': { title: 'A Title' },
        '/t/zero.epub': { percentage: 0 },
        '/t/ninety-nine.epub': { percentage: 99 },
      },
    });
    const rows = paths.map((path) => {
      const li = entry(path);
      fireEvent.click(menuButton(path));
      const row = {
        name: li.querySelector('.recent-name')!.textContent,
        tooltip: li.title,
        pct: li.querySelector('.recent-pct')?.textContent ?? null,
        fill: li.querySelector<HTMLElement>('.recent-progress-fill')?.style.width ?? null,
        markDisabled: command('Mark as read').disabled,
      };
      return row;
    });
    expect(rows).toEqual([
      { name: 'Dune.epub', tooltip: 'D:\\Books\\Dune.epub', pct: '99%', fill: '98.6%', markDisabled: false },
      { name: 'Emma.pdf', tooltip: 'C:/x/Emma.pdf', pct: null, fill: null, markDisabled: false },
      { name: 'A Title', tooltip: '/t/titled.mobi', pct: null, fill: null, markDisabled: false },
      { name: 'zero.epub', tooltip: '/t/zero.epub', pct: '0%', fill: '0%', markDisabled: false },
      { name: 'ninety-nine.epub', tooltip: '/t/ninety-nine.epub', pct: '99%', fill: '99%', markDisabled: true },
      { name: '', tooltip: '/t/dir/', pct: null, fill: null, markDisabled: false },
    ]);
  });
});

describe('Sidebar book menu', () => {
  it('opens one menu at a time and closes on any later click, but not on the opening one', async () => {
    const { handlers } = await mount(['/a.epub', '/b.epub']);
    fireEvent.click(menuButton('/a.epub'));
    await settle();
    expect(openMenus()).toBe(1);
    expect(entry('/a.epub').querySelector('.recent-item-dropdown')).not.toBeNull();

    fireEvent.click(menuButton('/b.epub'));
    await settle();
    expect(openMenus()).toBe(1);
    expect(entry('/b.epub').querySelector('.recent-item-dropdown')).not.toBeNull();

    fireEvent.click(menuButton('/b.epub'));
    expect(openMenus()).toBe(0);

    fireEvent.click(menuButton('/a.epub'));
    await settle();
    fireEvent.click(document.body);
    expect(openMenus()).toBe(0);
    expect(handlers.onOpenBook).not.toHaveBeenCalled();
  });

  it('"Mark as read" stores 100, refreshes and never opens the book', async () => {
    const { handlers } = await mount(['/a.epub'], { allBookMeta: { '/a.epub': { percentage: 40 } } });
    handlers.onBookMetaRefresh.mockClear();
    fireEvent.click(menuButton('/a.epub'));
    fireEvent.click(command('Mark as read'));
    expect(openMenus()).toBe(0);
    await settle();
    expect(host.storeData(storeName)?.bookMeta).toEqual({ '/a.epub': { percentage: 100 } });
    expect(handlers.onBookMetaRefresh).toHaveBeenCalledTimes(1);
    expect(handlers.onOpenBook).not.toHaveBeenCalled();
  });

  it('closes the menu but refreshes nothing when "Mark as read" cannot be stored', async () => {
    const { handlers } = await mount(['/a.epub'], { allBookMeta: { '/a.epub': { percentage: 40 } } });
    handlers.onBookMetaRefresh.mockClear();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    host.hook = (cmd) => {
      if (cmd === 'store.set') throw 'disk full';
    };
    fireEvent.click(menuButton('/a.epub'));
    fireEvent.click(command('Mark as read'));
    await settle();
    expect(openMenus()).toBe(0);
    expect(host.calls.some((call) => call.cmd === 'store.set')).toBe(true);
    expect(handlers.onBookMetaRefresh).not.toHaveBeenCalled();
  });

  it.each([
    ['the backdrop', () => fireEvent.mouseDown($('.settings-overlay')!) && fireEvent.click($('.settings-overlay')!)],
    ['the close button', () => fireEvent.click($('.settings-close')!)],
    ['"Cancel"', () => fireEvent.click($('.settings-btn.secondary')!)],
    ['Escape', () => fireEvent.keyDown(document.activeElement!, { key: 'Escape' })],
  ])('cancelling the removal through %s keeps the book', async (_name, cancel) => {
    const { handlers } = await mount(['/a.epub']);
    fireEvent.click(menuButton('/a.epub'));
    fireEvent.click(command('Remove from list'));
    expect($('.settings-overlay')?.getAttribute('role')).toBe('dialog');
    fireEvent.click($('.confirm-message')!); // inside the panel: stays open
    expect($('.settings-overlay')).not.toBeNull();
    cancel();
    await settle();
    expect($('.settings-overlay')).toBeNull();
    expect(names()).toEqual(['a.epub']);
    expect(handlers.onRemoveBook).not.toHaveBeenCalled();
    expect(handlers.onOpenBook).not.toHaveBeenCalled();
  });

  it('confirming removes the book from the store and the list and tells App', async () => {
    const { handlers } = await mount(['/a.epub', '/b.epub']);
    fireEvent.click(menuButton('/a.epub'));
    fireEvent.click(command('Remove from list'));
    expect($('#confirm-title')?.textContent).toBe('Remove from list');
    expect($('.confirm-message')?.textContent).toBe(
      'Remove this book from the library? Your reading progress will be kept.',
    );
    expect($('.settings-btn.primary')?.textContent).toBe('Remove');
    fireEvent.click($('.settings-btn.primary')!);
    expect($('.settings-overlay')).toBeNull();
    await settle();
    expect(host.storeData(storeName)?.recentFiles).toEqual(['/b.epub']);
    expect(names()).toEqual(['b.epub']);
    expect(handlers.onRemoveBook).toHaveBeenCalledWith('/a.epub');
  });

  it('keeps the entry and tells App nothing when the removal cannot be stored', async () => {
    const { handlers } = await mount(['/a.epub']);
    fireEvent.click(menuButton('/a.epub'));
    fireEvent.click(command('Remove from list'));
    host.hook = (cmd) => {
      if (cmd === 'store.set') throw 'disk full';
    };
    fireEvent.click($('.settings-btn.primary')!);
    await settle();
    expect($('.settings-overlay')).toBeNull();
    expect(names()).toEqual(['a.epub']);
    expect(handlers.onRemoveBook).not.toHaveBeenCalled();
  });
});

describe('Sidebar tabs and chapters', () => {
  it('brings up Chapters once per book and returns to Library on a book change', async () => {
    const { handlers, update } = await mount(['/a.epub'], { currentPath: '/a.epub' });
    expect(activeTab()).toBe('Library');
    expect(tab('Chapters').disabled).toBe(true);
    expect(handlers.onBookMetaRefresh).toHaveBeenCalled();

    await update({ toc: [chapter('1', 'One')] });
    expect(activeTab()).toBe('Chapters');
    handlers.onBookMetaRefresh.mockClear();
    fireEvent.click(tab('Library'));
    await settle();
    expect(handlers.onBookMetaRefresh).toHaveBeenCalledTimes(1);

    await update({ toc: [chapter('1', 'One'), chapter('2', 'Two')] });
    expect(activeTab()).toBe('Library');
    fireEvent.click(tab('Chapters'));
    expect(activeTab()).toBe('Chapters');

    await update({ currentPath: '/b.epub', toc: [] });
    expect(activeTab()).toBe('Library');
    await update({ toc: [chapter('x', 'X')] });
    expect(activeTab()).toBe('Chapters');
  });

  it('hides a pending confirmation on the Chapters tab and shows it again on Library', async () => {
    const { update } = await mount(['/a.epub'], { currentPath: '/a.epub' });
    fireEvent.click(menuButton('/a.epub'));
    fireEvent.click(command('Remove from list'));
    await update({ toc: [chapter('1', 'One')] });
    expect($('.settings-overlay')).toBeNull();
    fireEvent.click(tab('Library'));
    expect($('.settings-overlay')).not.toBeNull();
  });

  it('nests chapters 0.75rem per level, marks the current one and navigates on click', async () => {
    const deep = chapter('1.1.1', 'Deep');
    const toc = [chapter('1', 'Part', [chapter('1.1', 'Chapter', [deep])]), chapter('2', 'Last', [])];
    const { handlers } = await mount([], { currentPath: '/a.epub', toc, currentChapterId: '1.1.1' });
    expect(activeTab()).toBe('Chapters');
    const lists = [...document.querySelectorAll<HTMLElement>('ul.chapter-list')];
    expect(lists.map((ul) => ul.style.paddingLeft)).toEqual(['', '0.75rem', '0.75rem']);
    expect(lists[2].parentElement!.closest('ul')).toBe(lists[1]);
    const items = [...document.querySelectorAll<HTMLElement>('.chapter-item')];
    expect(items.map((el) => [el.textContent, el.title, el.classList.contains('current')])).toEqual([
      ['Part', 'Part', false],
      ['Chapter', 'Chapter', false],
      ['Deep', 'Deep', true],
      ['Last', 'Last', false],
    ]);
    fireEvent.click(items[2]);
    expect(deep.navigate).toHaveBeenCalledTimes(1);
    expect(handlers.onClose).not.toHaveBeenCalled();
  });

  it('never marks an entry without an id as current, even if a view reports that id', async () => {
    const toc: TocItem[] = [{ id: false, label: 'No id', navigate: () => {} }, chapter('0', 'Zero')];
    // No view may report an id of false; one that did must still mark nothing.
    await mount([], { currentPath: '/a.epub', toc, currentChapterId: false as unknown as string });
    expect(document.querySelectorAll('.chapter-item.current')).toHaveLength(0);
  });
});

describe('Sidebar keyboard', () => {
  const focusedText = () => document.activeElement?.textContent;
  const key = (target: Element, name: string) => fireEvent.keyDown(target, { key: name });

  it('opens entries and chapters with Enter and Space, and marks the current ones', async () => {
    const toc = [chapter('1', 'One'), chapter('2', 'Two')];
    const { handlers, update } = await mount(['/a.epub', '/b.epub', '/c.epub'], { currentPath: '/a.epub' });
    const name = (path: string) => entry(path).querySelector<HTMLElement>('.recent-name')!;
    expect([name('/a.epub').getAttribute('role'), name('/a.epub').tabIndex]).toEqual(['button', 0]);
    expect(name('/a.epub').getAttribute('aria-current')).toBe('true');
    expect(name('/b.epub').hasAttribute('aria-current')).toBe(false);
    key(name('/a.epub'), 'Enter');
    key(name('/b.epub'), 'a');
    expect(handlers.onOpenBook).not.toHaveBeenCalled();
    key(name('/b.epub'), 'Enter');
    key(name('/c.epub'), ' ');
    expect(handlers.onOpenBook.mock.calls).toEqual([['/b.epub'], ['/c.epub']]);

    await update({ toc, currentChapterId: '2' });
    const items = [...document.querySelectorAll<HTMLElement>('.chapter-item')];
    expect(items.map((item) => [item.getAttribute('role'), item.tabIndex, item.getAttribute('aria-current')])).toEqual([
      ['button', 0, null],
      ['button', 0, 'true'],
    ]);
    key(items[0], 'Enter');
    key(items[1], ' ');
    expect([toc[0].navigate, toc[1].navigate].map((fn) => vi.mocked(fn).mock.calls.length)).toEqual([1, 1]);
  });

  it('has tab roles, moves between enabled tabs with the arrows and keeps those keys from the page', async () => {
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    const { update } = await mount(['/a.epub'], { currentPath: '/a.epub' });
    const tabState = () =>
      [...document.querySelectorAll<HTMLElement>('[role="tablist"] [role="tab"]')].map((t) => [
        t.textContent,
        t.getAttribute('aria-selected'),
        t.tabIndex,
      ]);
    expect(tabState()).toEqual([
      ['Library', 'true', 0],
      ['Chapters', 'false', -1],
    ]);
    expect($('[role="tabpanel"]')?.getAttribute('aria-labelledby')).toBe(tab('Library').id);
    key(tab('Library'), 'ArrowRight'); // Chapters is disabled
    expect(activeTab()).toBe('Library');

    await update({ toc: [chapter('1', 'One')] });
    tab('Chapters').focus();
    key(tab('Chapters'), 'ArrowLeft');
    expect(activeTab()).toBe('Library');
    expect(document.activeElement).toBe(tab('Library'));
    key(tab('Library'), 'ArrowRight');
    expect(tabState()).toEqual([
      ['Library', 'false', -1],
      ['Chapters', 'true', 0],
    ]);
    expect(pageKeys).not.toHaveBeenCalled();
    window.removeEventListener('keydown', pageKeys);
  });

  it('hands the focus to the new tab when a tab change removes the focused entry', async () => {
    const { update } = await mount(['/a.epub', '/b.epub'], { currentPath: '/a.epub' });
    entry('/b.epub').querySelector<HTMLElement>('.recent-name')!.focus();
    await update({ currentPath: '/b.epub', toc: [chapter('1', 'One')] });
    expect(activeTab()).toBe('Chapters');
    expect(document.activeElement).toBe(tab('Chapters'));
  });

  it('the book menu has aria-expanded, takes the focus and closes on Escape back to its button', async () => {
    await mount(['/a.epub'], { allBookMeta: { '/a.epub': { percentage: 99 } } });
    expect(menuButton('/a.epub').getAttribute('aria-expanded')).toBe('false');
    menuButton('/a.epub').focus();
    fireEvent.click(menuButton('/a.epub'));
    await settle();
    expect(menuButton('/a.epub').getAttribute('aria-expanded')).toBe('true');
    expect(focusedText()).toBe('Remove from list'); // "Mark as read" is disabled at 99
    key(document.activeElement!, 'Escape');
    expect(openMenus()).toBe(0);
    expect(document.activeElement).toBe(menuButton('/a.epub'));
  });

  it('the removal confirmation gives the focus back to the menu button, or to "Open Book" once removed', async () => {
    await mount(['/a.epub', '/b.epub']);
    fireEvent.click(menuButton('/a.epub'));
    await settle();
    fireEvent.click(command('Remove from list'));
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Cancel');
    key(document.activeElement!, 'Escape');
    expect(document.activeElement).toBe(menuButton('/a.epub'));

    fireEvent.click(menuButton('/a.epub'));
    await settle();
    fireEvent.click(command('Remove from list'));
    fireEvent.click($('.settings-btn.primary')!);
    await settle();
    expect(names()).toEqual(['b.epub']);
    expect(document.activeElement).toBe($('.open-btn'));
  });

  it('is inert while collapsed and takes the focus on its tab when opened', async () => {
    const { update } = await mount(['/a.epub'], { sidebarOpen: false });
    const aside = $('aside.sidebar')!;
    expect(aside.hasAttribute('inert')).toBe(true);
    await update({ sidebarOpen: true });
    expect(aside.hasAttribute('inert')).toBe(false);
    expect(document.activeElement).toBe(tab('Library'));
    await update({ sidebarOpen: false });
    expect(aside.hasAttribute('inert')).toBe(true);
  });
});
