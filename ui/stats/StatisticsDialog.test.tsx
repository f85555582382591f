// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { holdFirstRead, installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../testing/memoryHost';
import { AppStore } from '../state/appStore';
import type { BookMeta } from '../state/types';
import { recordReadingProgress } from './progress';
import { StatCard, StatisticsDialog } from './StatisticsDialog';

const storeName = 'app-store.json';
let host: MemoryHost;
const onClose = vi.fn();

beforeEach(() => {
  // Noon UTC keeps every period's dates the same in any local zone a test machine has.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-10T12:00:00Z'));
  host = installMemoryHost();
  onClose.mockClear();
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
  vi.useRealTimers();
});

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

function dialog(isOpen: boolean) {
  return (
    <StrictMode>
      <StatisticsDialog isOpen={isOpen} onClose={onClose} />
    </StrictMode>
  );
}

async function open(stored: Record<string, unknown> = {}) {
  host.setStoreFile(storeName, stored);
  const result = render(dialog(true));
  await settle();
  return result;
}

const texts = (selector: string, root: ParentNode = document) =>
  [...root.querySelectorAll(selector)].map((el) => el.textContent);

function cards(section: string) {
  const heading = screen.getByRole('heading', { level: 3, name: section });
  return [...heading.parentElement!.querySelectorAll('.stat-card')].map((card) => [
    card.querySelector('.stat-label')?.textContent,
    card.querySelector('.stat-value')?.textContent,
    card.querySelector('.stat-sub')?.textContent ?? null,
  ]);
}

function sizeRows() {
  return [...document.querySelectorAll('.stats-list .stats-row')].map((row) => [
    row.querySelector('.stats-row-label')?.textContent,
    row.querySelector('.stats-row-value')?.textContent,
    row.querySelector('.stats-row-value')?.getAttribute('title'),
    row.querySelector('.stats-row-meta')?.textContent,
  ]);
}

describe('StatCard', () => {
  it.each([
    [{ sub: '3% progress' }, ['3% progress']],
    [{ sub: '' }, []],
    [{}, []],
  ])('with %j shows the secondary line %j', (extra, sub) => {
    render(<StatCard label="Today" value={7} {...extra} />);
    const card = document.querySelector('.stat-card')!;
    expect(texts('.stat-label', card)).toEqual(['Today']);
    expect(texts('.stat-value', card)).toEqual(['7']);
    expect(texts('.stat-sub', card)).toEqual(sub);
  });
});

describe('StatisticsDialog', () => {
  it('renders nothing while closed and reads nothing', async () => {
    render(dialog(false));
    await settle();
    expect(document.body.innerHTML).toBe('<div></div>');
    expect(host.calls).toEqual([]);
  });

  it('on an empty store shows zeros and the empty-state text', async () => {
    await open();
    const overlay = screen.getByRole('dialog');
    expect([overlay.className, overlay.getAttribute('aria-modal'), overlay.getAttribute('aria-labelledby')]).toEqual([
      'settings-overlay',
      'true',
      'stats-title',
    ]);
    expect(screen.getByRole('heading', { level: 2, name: 'Statistics' }).id).toBe('stats-title');
    expect(document.querySelector('.settings-panel.stats-panel .settings-body.stats-body')).not.toBeNull();
    expect(texts('.stats-section > h3')).toEqual(['Reading progress', 'Books', 'Book sizes']);
    expect(cards('Reading progress')).toEqual([
      ['Today', '0', '0% progress'],
      ['This week', '0', '0% progress'],
      ['This month', '0', '0% progress'],
      ['This year', '0', '0% progress'],
    ]);
    expect(cards('Books')).toEqual([
      ['In library', '0', null],
      ['Finished', '0', null],
    ]);
    expect(texts('.stats-list > p.stats-empty')).toEqual(['Page counts will appear as you read PDFs.']);
    expect(sizeRows()).toEqual([]);
    // Only the close button: the dialog has no other buttons.
    expect(screen.getAllByRole('button').map((b) => [b.textContent, b.getAttribute('aria-label')])).toEqual([
      ['\u00D7', 'Close statistics'],
    ]);
  });

  it('totals the ledger per period, rounds the percentage halves up and skips dates after today', async () => {
    await open({
      dailyStats: {
        '2025-03-11': { percentagePoints: 50, pages: 500 }, // after today
        '2025-03-10': { percentagePoints: 12.5, pages: 30 },
        '2025-03-03': { percentagePoints: 5, pages: 10 }, // first date of the week
        '2025-03-02': { percentagePoints: 1.4, pages: 2 },
        '2025-02-10': { percentagePoints: 1, pages: 1 }, // first date of the month
        '2025-02-09': { percentagePoints: 20, pages: 100 },
        '2024-03-10': { percentagePoints: 0.1, pages: 4 }, // first date of the year
        '2024-03-09': { percentagePoints: 99, pages: 999 },
      },
    });
    expect(cards('Reading progress')).toEqual([
      ['Today', '30', '13% progress'],
      ['This week', '40', '18% progress'],
      ['This month', '43', '20% progress'],
      ['This year', '147', '40% progress'],
    ]);
  });

  const pdf = (totalPages: number, extra: BookMeta = {}): BookMeta => ({ totalPages, ...extra });
  it.each<[string, string[], Record<string, BookMeta>, unknown[][]]>([
    [
      'one PDF book: only "Largest"',
      ['/b/a.pdf', '/b/e.epub'],
      { '/b/a.pdf': pdf(120, { title: 'Atlas' }), '/b/e.epub': {} },
      [['Largest', 'Atlas', '/b/a.pdf', '120 pages']],
    ],
    [
      'two books of one size: the first listed, no "Smallest"',
      ['/b/a.pdf', '/b/b.pdf'],
      { '/b/a.pdf': pdf(50, { title: 'A' }), '/b/b.pdf': pdf(50, { title: 'B' }) },
      [['Largest', 'A', '/b/a.pdf', '50 pages']],
    ],
    [
      '100, 300 and 100 pages: the second and the first',
      ['/b/1.pdf', '/b/2.pdf', '/b/3.pdf'],
      {
        '/b/1.pdf': pdf(100, { title: 'One' }),
        '/b/2.pdf': pdf(300, { title: 'Two' }),
        '/b/3.pdf': pdf(100, { title: 'Three' }),
      },
      [
        ['Largest', 'Two', '/b/2.pdf', '300 pages'],
        ['Smallest', 'One', '/b/1.pdf', '100 pages'],
      ],
    ],
    [
      'books without a title: the file name, the whole path as tooltip',
      ['C:\\Books\\big.pdf', '/home/u/small.pdf'],
      { 'C:\\Books\\big.pdf': pdf(900), '/home/u/small.pdf': pdf(3) },
      [
        ['Largest', 'big.pdf', 'C:\\Books\\big.pdf', '900 pages'],
        ['Smallest', 'small.pdf', '/home/u/small.pdf', '3 pages'],
      ],
    ],
    [
      'a removed book counts nowhere',
      ['/b/a.pdf'],
      { '/b/a.pdf': pdf(10), '/b/gone.pdf': pdf(5000, { percentage: 100 }) },
      [['Largest', 'a.pdf', '/b/a.pdf', '10 pages']],
    ],
    ['a page count of 0 is no candidate', ['/b/a.pdf'], { '/b/a.pdf': pdf(0) }, []],
  ])('book sizes with %s', async (_, recentFiles, bookMeta, rows) => {
    await open({ recentFiles, bookMeta });
    expect(sizeRows()).toEqual(rows);
    expect(document.querySelector('.stats-empty') === null).toBe(rows.length > 0);
    expect(cards('Books')[0]).toEqual(['In library', String(recentFiles.length), null]);
  });

  it('counts listed books at 99 percent or more as finished', async () => {
    await open({
      recentFiles: ['/b/99.epub', '/b/100.pdf', '/b/98.9.mobi', '/b/none.epub', '/b/norecord.epub'],
      bookMeta: {
        '/b/99.epub': { percentage: 99 },
        '/b/100.pdf': { percentage: 100, totalPages: 4 },
        '/b/98.9.mobi': { percentage: 98.9 },
        '/b/none.epub': { title: 'No percentage' },
        '/b/removed.epub': { percentage: 100 },
      },
      dailyStats: { '2025-03-10': { percentagePoints: 7, pages: 0 } },
    });
    expect(cards('Books')).toEqual([
      ['In library', '5', null],
      ['Finished', '2', null],
    ]);
  });

  it('reads at each opening only: progress while open shows at the next opening', async () => {
    const { rerender } = await open({ recentFiles: ['/b/a.pdf'] });
    await act(() => recordReadingProgress('/b/a.pdf', 10, 5));
    await act(() => recordReadingProgress('/b/a.pdf', 30, 25));
    await act(() => AppStore.addRecentFile('/b/new.pdf'));
    await settle();
    expect(cards('Reading progress')[0]).toEqual(['Today', '0', '0% progress']);
    expect(cards('Books')[0]).toEqual(['In library', '1', null]);

    rerender(dialog(false));
    rerender(dialog(true));
    // The state of the last opening shows until the answers arrive.
    expect(cards('Books')[0]).toEqual(['In library', '1', null]);
    await settle();
    expect(cards('Reading progress')[0]).toEqual(['Today', '20', '20% progress']);
    expect(cards('Books')[0]).toEqual(['In library', '2', null]);
  });

  it('lets no late answer of a discarded opening replace what the current one read', async () => {
    host.setStoreFile(storeName, { recentFiles: ['/b/a.pdf'] });
    const release = holdFirstRead(host, 'recentFiles'); // strict mode's first run is discarded
    render(dialog(true));
    await settle();
    expect(cards('Books')[0]).toEqual(['In library', '1', null]);
    await act(() => AppStore.addRecentFile('/b/new.pdf'));
    release();
    await settle();
    expect(cards('Books')[0]).toEqual(['In library', '1', null]);
  });

  it('a failed read keeps its part of the state while the others arrive', async () => {
    const { rerender } = await open({ recentFiles: ['/b/a.pdf'], bookMeta: { '/b/a.pdf': { totalPages: 8 } } });
    rerender(dialog(false));
    await act(() => AppStore.addRecentFile('/b/b.pdf'));
    await act(() => AppStore.updateBookMeta('/b/a.pdf', { totalPages: 9 }));
    host.hook = (cmd, args) => {
      if (cmd === 'store.get' && args.key === 'recentFiles') throw 'store failed';
    };
    rerender(dialog(true));
    await settle();
    expect(cards('Books')[0]).toEqual(['In library', '1', null]);
    expect(sizeRows()).toEqual([['Largest', 'a.pdf', '/b/a.pdf', '9 pages']]);
  });

  it('closes from "×", the backdrop and Escape, not from clicks inside the panel', async () => {
    await open();
    fireEvent.mouseDown(screen.getByText('Reading progress'));
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.click(document.querySelector('.stats-panel')!);
    fireEvent.click(screen.getByText('Reading progress'));
    fireEvent.click(document.querySelector('.stat-card')!);
    expect(onClose).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close statistics' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close statistics' }));
    fireEvent.mouseDown(screen.getByRole('dialog'));
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(host.calls.some((c) => c.cmd === 'store.set' || c.cmd === 'store.save')).toBe(false);
  });
});
