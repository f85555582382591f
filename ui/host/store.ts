// The key-value store service. A store is named by its file name; within a
// run the host hands out the same store for the same name.

import { invoke } from './bridge';

interface StoreHandle {
  readonly path: string;
  /** The key's value, or undefined when the key does not exist (a stored null stays null). */
  get<T>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  /** One member of the key's object, or undefined when it does not exist (or the key holds no object). */
  getMember<T>(key: string, member: string): Promise<T | undefined>;
  /** Sets one member of the key's object; a key that holds no object gets an empty one first. */
  setMember(key: string, member: string, value: unknown): Promise<void>;
  /** Whether the key existed. */
  delete(key: string): Promise<boolean>;
  has(key: string): Promise<boolean>;
  clear(): Promise<void>;
  reset(): Promise<void>;
  keys(): Promise<string[]>;
  values(): Promise<unknown[]>;
  entries(): Promise<[string, unknown][]>;
  length(): Promise<number>;
  reload(): Promise<void>;
  /** Writes the whole store to its file. */
  save(): Promise<void>;
}

function handle(path: string): StoreHandle {
  return {
    path,
    async get<T>(key: string) {
      const [value, exists] = await invoke<[T, boolean]>('store.get', { path, key });
      return exists ? value : undefined;
    },
    async set(key, value) {
      await invoke('store.set', { path, key, value });
    },
    async getMember<T>(key: string, member: string) {
      const [value, exists] = await invoke<[T, boolean]>('store.get', { path, key, member });
      return exists ? value : undefined;
    },
    async setMember(key, member, value) {
      await invoke('store.set', { path, key, member, value });
    },
    delete: (key) => invoke<boolean>('store.delete', { path, key }),
    has: (key) => invoke<boolean>('store.has', { path, key }),
    async clear() {
      await invoke('store.clear', { path });
    },
    async reset() {
      await invoke('store.reset', { path });
    },
    keys: () => invoke<string[]>('store.keys', { path }),
    values: () => invoke<unknown[]>('store.values', { path }),
    entries: () => invoke<[string, unknown][]>('store.entries', { path }),
    length: () => invoke<number>('store.length', { path }),
    async reload() {
      await invoke('store.reload', { path });
    },
    async save() {
      await invoke('store.save', { path });
    },
  };
}

/** Opens (or finds the already open) store of that file name. */
export async function openStore(name: string): Promise<StoreHandle> {
  return handle(await invoke<string>('store.load', { path: name }));
}

/** The store of that name if it is open in this run, else null. */
export async function getStore(name: string): Promise<StoreHandle | null> {
  const path = await invoke<string | null>('store.get_store', { path: name });
  return path === null ? null : handle(path);
}
