// The store file of a test user, read and seeded from outside the app.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import type { UserHome } from './app';
import { waitFor } from './app';

export type StoreContents = Record<string, unknown>;

/** The file's text, or null when there is none. */
export function readStoreText(user: UserHome): string | null {
  return existsSync(user.storeFile) ? readFileSync(user.storeFile, 'utf8') : null;
}

/** The file's object; the empty object when there is no file yet. */
export function readStore(user: UserHome): StoreContents {
  const text = readStoreText(user);
  return text === null ? {} : (JSON.parse(text) as StoreContents);
}

/** Writes the file as the host does: two-space indentation. */
export function seedStore(user: UserHome, contents: StoreContents): void {
  mkdirSync(dirname(user.storeFile), { recursive: true });
  writeFileSync(user.storeFile, JSON.stringify(contents, null, 2));
}

/** Waits until the file holds a store for which `check` is true; returns it. */
export async function waitForStore(
  user: UserHome,
  check: (store: StoreContents) => boolean,
  what: string,
  timeoutMs = 10000,
): Promise<StoreContents> {
  let store: StoreContents = {};
  await waitFor(
    async () => {
      store = readStore(user);
      return check(store);
    },
    timeoutMs,
    `the store file to hold ${what}`,
  );
  return store;
}
