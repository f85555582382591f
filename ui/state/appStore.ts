// The page's access to stored state, but for the reading statistics, which
// ui/stats/progress.ts keeps in the same store file under keys of its own,
// through the same key queue. Every operation opens the store, reads with the
// key's default (missing key or null), and saves after every change.
// Read-modify-writes of a key run one after another (keyQueue.ts). A book's
// entry of a per-book map is read and written alone (getMember, setMember), so
// the size of the map costs the page nothing.

import { openStore } from '../host/store';
import { runExclusive } from './keyQueue';
import { fitRecentFiles, withoutRecentFile, withRecentFile } from './recentFiles';
import { asBookMeta, asMap, asReaderSettings, jsonCopy, type JsonMap } from './storedValues';
import type { BookMeta, ReaderSettings, ReadingPosition, Theme } from './types';

export { recentFilesLimit } from './recentFiles';
export const storeFileName = 'app-store.json';

async function read<T>(key: string, fit: (value: unknown) => T): Promise<T> {
  const store = await openStore(storeFileName);
  return fit(await store.get(key));
}

async function write(key: string, value: unknown): Promise<void> {
  const own = jsonCopy(value); // taken before the first wait
  const store = await openStore(storeFileName);
  await store.set(key, own);
  await store.save();
}

function modify<T>(key: string, fit: (value: unknown) => T, change: (current: T) => unknown): Promise<void> {
  return runExclusive([key], async () => {
    const store = await openStore(storeFileName);
    const next = change(fit(await store.get(key)));
    await store.set(key, next);
    await store.save();
  });
}

const fitTheme = (value: unknown): Theme => (value === 'dark' || value === 'light' ? value : 'light');
const fitFlag = (value: unknown): boolean => (typeof value === 'boolean' ? value : false);
const fitPath = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** Read-modify-write of one member of a per-book map. */
function modifyMember<T>(
  key: string,
  member: string,
  fit: (value: unknown) => T,
  change: (current: T) => unknown,
): Promise<void> {
  return runExclusive([key], async () => {
    const store = await openStore(storeFileName);
    await store.setMember(key, member, change(fit(await store.getMember(key, member))));
    await store.save();
  });
}

function fitPosition(value: unknown): ReadingPosition | undefined {
  return typeof value === 'string' || typeof value === 'number' ? value : undefined;
}

function mergeBookMeta(stored: BookMeta | undefined, patch: Partial<Record<keyof BookMeta, unknown>>): BookMeta {
  const next: JsonMap = { ...stored };
  for (const [field, value] of Object.entries(patch)) {
    if (value === undefined || value === null) delete next[field];
    else next[field] = value;
  }
  return next as BookMeta;
}

export const AppStore = {
  getTheme: (): Promise<Theme> => read('theme', fitTheme),
  setTheme: (theme: Theme): Promise<void> => write('theme', theme),

  getAutoHideUI: (): Promise<boolean> => read('autoHideUI', fitFlag),
  setAutoHideUI: (enabled: boolean): Promise<void> => write('autoHideUI', enabled),

  getReaderSettings: (): Promise<ReaderSettings> => read('readerSettings', asReaderSettings),
  setReaderSettings: (settings: ReaderSettings): Promise<void> => write('readerSettings', settings),

  async getPosition(path: string): Promise<ReadingPosition | undefined> {
    const store = await openStore(storeFileName);
    return fitPosition(await store.getMember('positions', path));
  },
  setPosition: (path: string, position: ReadingPosition): Promise<void> =>
    runExclusive(['positions'], async () => {
      const store = await openStore(storeFileName);
      await store.setMember('positions', path, position);
      await store.save();
    }),

  getLastOpenedBook: (): Promise<string | undefined> => read('lastOpenedBook', fitPath),
  setLastOpenedBook: (path: string): Promise<void> => write('lastOpenedBook', path),
  async clearLastOpenedBook(): Promise<void> {
    const store = await openStore(storeFileName);
    await store.delete('lastOpenedBook');
    await store.save();
  },

  getRecentFiles: (): Promise<string[]> => read('recentFiles', fitRecentFiles),
  addRecentFile: (path: string): Promise<void> =>
    modify('recentFiles', fitRecentFiles, (paths) => withRecentFile(paths, path)),
  removeRecentFile: (path: string): Promise<void> =>
    modify('recentFiles', fitRecentFiles, (paths) => withoutRecentFile(paths, path)),

  updateBookMeta(path: string, patch: BookMeta): Promise<void> {
    const own = { ...patch }; // fields present without a value must survive, so no JSON copy
    return modifyMember('bookMeta', path, asBookMeta, (record) => mergeBookMeta(record, own));
  },
  getAllBookMeta: (): Promise<Record<string, BookMeta>> =>
    read('bookMeta', (value) => {
      const records: Record<string, BookMeta> = {};
      for (const [path, record] of Object.entries(asMap(value))) {
        const meta = asBookMeta(record);
        if (meta) records[path] = meta;
      }
      return records;
    }),
};
