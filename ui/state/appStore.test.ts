import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../testing/memoryHost';
import { AppStore } from './appStore';

const file = 'app-store.json';
let host: MemoryHost;

beforeEach(() => {
  host = installMemoryHost();
});
afterEach(() => uninstallMemoryHost());

const stored = () => host.storeData(file) ?? {};
const seed = (contents: Record<string, unknown>) => host.setStoreFile(file, contents);
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// Makes the host answer each store.get after the ones issued later, so that
// unordered read-modify-writes would all read the same old value.
function answerReadsInReverse() {
  let pending = 0;
  host.hook = async (cmd) => {
    if (cmd !== 'store.get') return;
    const delay = 30 - 5 * pending++;
    await new Promise((resolve) => setTimeout(resolve, Math.max(delay, 0)));
  };
}

const defaults = {
  getTheme: 'light',
  getAutoHideUI: false,
  getReaderSettings: {},
  getRecentFiles: [],
  getAllBookMeta: {},
  getLastOpenedBook: undefined,
};

describe('reads', () => {
  it('gives the defaults on an empty store', async () => {
    for (const [op, value] of Object.entries(defaults)) {
      expect(await AppStore[op as keyof typeof defaults](), op).toEqual(value);
    }
    expect(await AppStore.getPosition('/a.epub')).toBeUndefined();
  });

  it('gives the defaults for keys that hold null', async () => {
    seed({
      theme: null,
      autoHideUI: null,
      readerSettings: null,
      recentFiles: null,
      bookMeta: null,
      lastOpenedBook: null,
      positions: { '/a.pdf': null },
    });
    for (const [op, value] of Object.entries(defaults)) {
      expect(await AppStore[op as keyof typeof defaults](), op).toEqual(value);
    }
    expect(await AppStore.getPosition('/a.pdf')).toBeUndefined();
  });

  it('gives stored values unchanged, falsy ones included', async () => {
    seed({
      theme: 'dark',
      autoHideUI: false,
      lastOpenedBook: '',
      positions: { '/a.mobi': 0, '/b.epub': 'epubcfi(/6/4!/4/2)', '/c.pdf': 12 },
      readerSettings: { fontSize: 112.5, lineHeight: 1.4 },
    });
    expect(await AppStore.getTheme()).toBe('dark');
    expect(await AppStore.getAutoHideUI()).toBe(false);
    expect(await AppStore.getLastOpenedBook()).toBe('');
    expect(await AppStore.getPosition('/a.mobi')).toBe(0);
    expect(await AppStore.getPosition('/b.epub')).toBe('epubcfi(/6/4!/4/2)');
    expect(await AppStore.getPosition('/c.pdf')).toBe(12);
    expect(await AppStore.getPosition('/d.pdf')).toBeUndefined();
    expect(await AppStore.getReaderSettings()).toEqual({ fontSize: 112.5, lineHeight: 1.4 });
  });

  it.each([
    ['theme', 'blue', () => AppStore.getTheme(), 'light'],
    ['autoHideUI', 'yes', () => AppStore.getAutoHideUI(), false],
    ['readerSettings', ['x'], () => AppStore.getReaderSettings(), {}],
    [
      'readerSettings',
      { fontSize: '120', lineHeight: 1.6, fontColor: 3, fontFamily: 'Georgia, serif' },
      () => AppStore.getReaderSettings(),
      { lineHeight: 1.6, fontFamily: 'Georgia, serif' },
    ],
    ['recentFiles', '/a.epub', () => AppStore.getRecentFiles(), []],
    ['recentFiles', ['/a.epub', 7, null, '/b.pdf'], () => AppStore.getRecentFiles(), ['/a.epub', '/b.pdf']],
    ['lastOpenedBook', 42, () => AppStore.getLastOpenedBook(), undefined],
    ['positions', [3], () => AppStore.getPosition('0'), undefined],
    ['positions', { '/a.pdf': { page: 3 } }, () => AppStore.getPosition('/a.pdf'), undefined],
    ['positions', {}, () => AppStore.getPosition('constructor'), undefined],
    ['bookMeta', 'x', () => AppStore.getAllBookMeta(), {}],
    [
      'bookMeta',
      { '/a.pdf': { title: 5, percentage: 40, totalPages: '9' }, '/b.epub': 'odd', '/c.epub': { title: 'C' } },
      () => AppStore.getAllBookMeta(),
      { '/a.pdf': { percentage: 40 }, '/c.epub': { title: 'C' } },
    ],
  ])('reads %s holding %j as %#', async (key, value, readBack, expected) => {
    seed({ [key]: value });
    expect(await readBack()).toEqual(expected);
  });

  it('hands out the caller’s own copies, defaults included', async () => {
    const settings = await AppStore.getReaderSettings();
    (settings as Record<string, unknown>).fontSize = 150;
    (await AppStore.getRecentFiles()).push('/x');
    expect(await AppStore.getReaderSettings()).toEqual({});
    expect(await AppStore.getRecentFiles()).toEqual([]);

    await AppStore.updateBookMeta('/a.pdf', { title: 'A' });
    const records = await AppStore.getAllBookMeta();
    records['/a.pdf'].title = 'changed';
    expect((await AppStore.getAllBookMeta())['/a.pdf'].title).toBe('A');
  });
});

describe('writes', () => {
  const changes: [string, () => Promise<void>][] = [
    ['setTheme', () => AppStore.setTheme('dark')],
    ['setAutoHideUI', () => AppStore.setAutoHideUI(true)],
    ['setReaderSettings', () => AppStore.setReaderSettings({ fontSize: 90 })],
    ['setPosition', () => AppStore.setPosition('/a.pdf', 3)],
    ['setLastOpenedBook', () => AppStore.setLastOpenedBook('/a.pdf')],
    ['clearLastOpenedBook', () => AppStore.clearLastOpenedBook()],
    ['addRecentFile', () => AppStore.addRecentFile('/a.pdf')],
    ['removeRecentFile', () => AppStore.removeRecentFile('/missing.pdf')],
    ['updateBookMeta', () => AppStore.updateBookMeta('/a.pdf', { percentage: 100 })],
  ];

  it.each(changes)('%s changes its key and then saves', async (_name, change) => {
    await change();
    const cmds = host.calls.map((call) => call.cmd);
    expect(cmds.at(-1)).toBe('store.save');
    expect(['store.set', 'store.delete']).toContain(cmds.at(-2));
    expect(host.storeFile(file)).toBeDefined();
  });

  it('stores what the caller passed, even if the caller changes it afterwards', async () => {
    const settings = { fontSize: 90 };
    const writing = AppStore.setReaderSettings(settings);
    settings.fontSize = 150;
    await writing;
    expect(await AppStore.getReaderSettings()).toEqual({ fontSize: 90 });
  });

  it('setReaderSettings replaces the record whole', async () => {
    await AppStore.setReaderSettings({ fontSize: 90, fontFamily: 'Georgia, serif' });
    await AppStore.setReaderSettings({ lineHeight: 1.6 });
    expect(stored().readerSettings).toEqual({ lineHeight: 1.6 });
  });

  it('clearLastOpenedBook removes the book, also across a restart', async () => {
    await AppStore.setLastOpenedBook('/a.epub');
    await AppStore.clearLastOpenedBook();
    await AppStore.clearLastOpenedBook();
    expect(await AppStore.getLastOpenedBook()).toBeUndefined();
    host.restart();
    expect(await AppStore.getLastOpenedBook()).toBeUndefined();
    expect(JSON.parse(host.storeFile(file)!)).toEqual({});
  });

  it('a stored value survives a restart only through the save it asked for', async () => {
    host.setStoreFile(file, '{ not json');
    await AppStore.setTheme('dark');
    expect(JSON.parse(host.storeFile(file)!)).toEqual({ theme: 'dark' });
    host.restart();
    expect(await AppStore.getTheme()).toBe('dark');
  });

  it('fails with the service error and keeps what was set', async () => {
    host.hook = (cmd) => {
      if (cmd === 'store.save') throw 'failed to write app-store.json';
    };
    await expect(AppStore.setTheme('dark')).rejects.toBe('failed to write app-store.json');
    expect(stored().theme).toBe('dark');
  });
});

describe('library list', () => {
  const ten = Array.from({ length: 10 }, (_, i) => `/books/${i}.epub`);

  it.each([
    ['a new path goes first', ['/a', '/b'], '/c', ['/c', '/a', '/b']],
    ['a listed path moves first without a second copy', ['/a', '/b', '/c', '/d'], '/c', ['/c', '/a', '/b', '/d']],
    ['an eleventh book pushes the oldest out', ten, '/new', ['/new', ...ten.slice(0, 9)]],
    ['a listed path in a full list keeps all ten', ten, ten[9], [ten[9], ...ten.slice(0, 9)]],
    [
      'paths compare as exact strings',
      ['C:\\Books\\a.epub'],
      'c:/books/a.epub',
      ['c:/books/a.epub', 'C:\\Books\\a.epub'],
    ],
    ['an odd stored list reads as empty', 'odd', '/a', ['/a']],
  ])('addRecentFile: %s', async (_name, before, path, after) => {
    seed({ recentFiles: before });
    await AppStore.addRecentFile(path as string);
    expect(await AppStore.getRecentFiles()).toEqual(after);
  });

  it('removeRecentFile takes the path out and touches nothing else', async () => {
    seed({
      recentFiles: ['/a', '/b'],
      lastOpenedBook: '/a',
      positions: { '/a': 4 },
      bookMeta: { '/a': { title: 'A' } },
    });
    await AppStore.removeRecentFile('/a');
    expect(stored()).toEqual({
      recentFiles: ['/b'],
      lastOpenedBook: '/a',
      positions: { '/a': 4 },
      bookMeta: { '/a': { title: 'A' } },
    });
  });

  it('removeRecentFile of a path that is not listed still writes and saves', async () => {
    seed({ recentFiles: ['/a'] });
    await AppStore.removeRecentFile('/z');
    expect(host.calls.map((call) => call.cmd).slice(-2)).toEqual(['store.set', 'store.save']);
    expect(await AppStore.getRecentFiles()).toEqual(['/a']);
  });
});

describe('book records', () => {
  it.each([
    ['a book without a record gets the patch', undefined, { title: 'A', totalPages: 3 }, { title: 'A', totalPages: 3 }],
    [
      'percentage 100 keeps title and page count',
      { title: 'A', percentage: 40, totalPages: 300 },
      { percentage: 100 },
      { title: 'A', percentage: 100, totalPages: 300 },
    ],
    [
      'a field present without a value is removed',
      { title: 'A', totalPages: 3 },
      { totalPages: undefined, percentage: 5 },
      { title: 'A', percentage: 5 },
    ],
    ['a null field is removed too', { title: 'A', percentage: 5 }, { percentage: null }, { title: 'A' }],
    ['an odd stored record counts as none', 'odd', { title: 'B' }, { title: 'B' }],
  ])('updateBookMeta: %s', async (_name, before, patch, after) => {
    seed({
      bookMeta: before === undefined ? { '/other': { title: 'O' } } : { '/a.pdf': before, '/other': { title: 'O' } },
    });
    await AppStore.updateBookMeta('/a.pdf', patch as never);
    expect(await AppStore.getAllBookMeta()).toEqual({ '/a.pdf': after, '/other': { title: 'O' } });
  });

  it('an odd "bookMeta" map is replaced by a proper one', async () => {
    seed({ bookMeta: [1, 2] });
    await AppStore.updateBookMeta('/a.pdf', { title: 'A' });
    expect(stored().bookMeta).toEqual({ '/a.pdf': { title: 'A' } });
  });
});

describe('per-book entries of large maps', () => {
  it('reads and writes one book alone: the map never crosses the bridge', async () => {
    const many = Object.fromEntries(Array.from({ length: 10_000 }, (_, i) => [`/books/${i}.epub`, `epubcfi(/6/${i})`]));
    seed({ positions: many, bookMeta: many, lastReadingState: {} });
    expect(await AppStore.getPosition('/books/7.epub')).toBe('epubcfi(/6/7)');
    await AppStore.setPosition('/books/7.epub', 'epubcfi(/6/8)');
    await AppStore.updateBookMeta('/books/new.pdf', { title: 'New' });
    const perBook = host.calls.filter((call) => call.args.key === 'positions' || call.args.key === 'bookMeta');
    expect(perBook.map(({ cmd, args }) => [cmd, args.key, args.member, args.value])).toEqual([
      ['store.get', 'positions', '/books/7.epub', undefined],
      ['store.set', 'positions', '/books/7.epub', 'epubcfi(/6/8)'],
      ['store.get', 'bookMeta', '/books/new.pdf', undefined],
      ['store.set', 'bookMeta', '/books/new.pdf', { title: 'New' }],
    ]);
    expect(Object.keys(stored().positions as object)).toHaveLength(10_000);
    expect((stored().bookMeta as Record<string, unknown>)['/books/new.pdf']).toEqual({ title: 'New' });
  });
});

describe('stored values of odd kinds or ranges', () => {
  // Stored record → what getAllBookMeta gives for it.
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['percentages within 0 to 100', { percentage: 0, totalPages: 0 }, { percentage: 0, totalPages: 0 }],
    ['a fraction of a percent', { percentage: 36.6, totalPages: 200 }, { percentage: 36.6, totalPages: 200 }],
    ['a percentage of 1e308', { title: 'A', percentage: 1e308 }, { title: 'A' }],
    ['a percentage of -1e308', { percentage: -1e308, totalPages: 3 }, { totalPages: 3 }],
    ['a percentage just past either end', { percentage: 100.5, totalPages: 1 }, { totalPages: 1 }],
    ['a negative percentage', { percentage: -0.5 }, {}],
    ['a page count of 1e308', { percentage: 5, totalPages: 1e308 }, { percentage: 5 }],
    ['a page count that is not whole', { totalPages: 2.5 }, {}],
    ['a negative page count', { totalPages: -1 }, {}],
    ['numbers stored as texts', { percentage: '50', totalPages: '12' }, {}],
  ])('book record: %s', async (_name, record, read) => {
    seed({ bookMeta: { '/a.pdf': record } });
    expect(await AppStore.getAllBookMeta()).toEqual({ '/a.pdf': read });
  });

  it.each<[string, unknown, string[]]>([
    ['entries that are not texts are skipped', [1, '/a', null, { p: '/x' }, '/b'], ['/a', '/b']],
    [
      'only the first ten texts are used',
      Array.from({ length: 1_000_000 }, (_, i) => (i % 2 ? `/books/${i}.epub` : i)),
      Array.from({ length: 10 }, (_, i) => `/books/${2 * i + 1}.epub`),
    ],
    ['a list that is not a list', { '/a': true }, []],
  ])('library list: %s', async (_name, recentFiles, read) => {
    seed({ recentFiles });
    expect(await AppStore.getRecentFiles()).toEqual(read);
  });

  it('the file keeps an odd value until its key is written; members the page does not know stay', async () => {
    const odd = { bookMeta: { '/a.pdf': { percentage: 1e308 }, '/b.pdf': { totalPages: -1 } }, recentFiles: [1, '/a'] };
    seed({ ...odd, custom: { kept: [1, 2] } });
    await AppStore.setTheme('dark');
    expect(stored()).toEqual({ ...odd, custom: { kept: [1, 2] }, theme: 'dark' });
    await AppStore.updateBookMeta('/a.pdf', { title: 'A' });
    expect(stored().bookMeta).toEqual({ '/a.pdf': { title: 'A' }, '/b.pdf': { totalPages: -1 } });
    await AppStore.addRecentFile('/c');
    expect(stored().recentFiles).toEqual(['/c', '/a']);
  });
});

describe('read-modify-writes in flight together', () => {
  it('keeps the position saves of two books', async () => {
    seed({ positions: 'odd' });
    answerReadsInReverse();
    await Promise.all([
      AppStore.setPosition('/a.pdf', 4),
      AppStore.setPosition('/b.mobi', 0),
      AppStore.setPosition('/a.pdf', 5),
    ]);
    expect(await AppStore.getPosition('/a.pdf')).toBe(5);
    expect(await AppStore.getPosition('/b.mobi')).toBe(0);
  });

  it('keeps both of two addRecentFile calls, the later one first', async () => {
    answerReadsInReverse();
    await Promise.all([
      AppStore.addRecentFile('/a'),
      AppStore.addRecentFile('/b'),
      AppStore.removeRecentFile('/a'),
      AppStore.addRecentFile('/c'),
    ]);
    expect(await AppStore.getRecentFiles()).toEqual(['/c', '/b']);
  });

  it('merges a book-record write and Mark as read', async () => {
    answerReadsInReverse();
    await Promise.all([
      AppStore.updateBookMeta('/a.pdf', { title: 'A', percentage: 40, totalPages: 300 }),
      AppStore.updateBookMeta('/a.pdf', { percentage: 100 }),
    ]);
    expect((await AppStore.getAllBookMeta())['/a.pdf']).toEqual({ title: 'A', percentage: 100, totalPages: 300 });
  });

  it('a failed read-modify-write does not hold up the next one', async () => {
    let failNext = true;
    host.hook = (cmd) => {
      if (cmd === 'store.get' && failNext) {
        failNext = false;
        throw 'store unavailable';
      }
    };
    const first = AppStore.addRecentFile('/a');
    const second = AppStore.addRecentFile('/b');
    await expect(first).rejects.toBe('store unavailable');
    await second;
    expect(await AppStore.getRecentFiles()).toEqual(['/b']);
  });

  it('plain reads and writes do not wait for a held key', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    host.hook = async (cmd, args) => {
      if (cmd === 'store.set' && args.key === 'recentFiles') await gate;
    };
    let added = false;
    const adding = AppStore.addRecentFile('/a').then(() => (added = true));
    await tick();
    await AppStore.setTheme('dark');
    expect(await AppStore.getRecentFiles()).toEqual([]);
    expect(added).toBe(false);
    release();
    await adding;
    expect(await AppStore.getRecentFiles()).toEqual(['/a']);
  });
});
