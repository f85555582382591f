// Store files that cannot be read as a store, with the real executable: the app
// starts with an empty store, the file is kept beside it byte for byte, stderr
// names the copy, and the next save writes a valid store.
import { chmodSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchApp, makeUserHome, quitApp, removeFolder, type RunningApp, type UserHome } from './harness/app';
import { clickOn, waitForValue } from './harness/page';
import { readStore, readStoreText, seedStore, waitForStore } from './harness/store';

let app: RunningApp | undefined;
const homes: string[] = [];

afterEach(async () => {
  if (app) await quitApp(app).catch(() => app?.stop());
  app = undefined;
  for (const dir of homes.splice(0)) removeFolder(dir);
});

const theme = 'return document.documentElement.getAttribute("data-theme")';
const libraryPaths = 'return [...document.querySelectorAll(".recent-item")].map((li) => li.title)';
const runsAsRoot = process.getuid?.() === 0;

const goodStore = { theme: 'dark', recentFiles: ['/books/a.epub'], positions: { '/books/a.epub': 'epubcfi(/6/4!/4/2)' } };
const goodText = JSON.stringify(goodStore, null, 2);
const nested = (levels: number) => '['.repeat(levels) + ']'.repeat(levels);

// What the damaged file holds, as bytes.
const damaged: [string, Buffer][] = [
  ['one NaN inside a value', Buffer.from(goodText.replace('"dark"', 'NaN'))],
  ['one Infinity inside a value', Buffer.from(goodText.replace('"dark"', 'Infinity'))],
  ['one byte that is not UTF-8 inside a value', Buffer.concat([Buffer.from('{"theme": "dark", "t": "caf'), Buffer.from([0xe9]), Buffer.from('"}')])],
  ['a truncated file', Buffer.from(goodText.slice(0, goodText.length - 20))],
  ['an empty file', Buffer.alloc(0)],
  ['a JSON array', Buffer.from('[{"theme": "dark"}]')],
  ['a value nested 100,000 levels deep', Buffer.from(`{"theme": "dark", "deep": ${nested(100000)}}`)],
  ['a file over 64 MiB', Buffer.from(`{"theme": "dark", "pad": "${'x'.repeat(64 * 1024 * 1024)}"}`)],
];

function copiesOf(user: UserHome): string[] {
  const folder = dirname(user.storeFile);
  return readdirSync(folder)
    .filter((name) => name.startsWith('app-store.json.damaged-'))
    .map((name) => join(folder, name));
}

async function startWith(user: UserHome): Promise<RunningApp> {
  homes.push(user.home);
  app = await launchApp(user);
  await waitForValue(app.driver, theme, 'light', 'the theme of an empty store');
  return app;
}

// The app started as with an empty store; the damaged file is kept aside and named on stderr;
// the theme toggle's save then writes a valid store.
async function expectKeptAside(user: UserHome, running: RunningApp, check: (copy: string) => void) {
  expect(await running.driver.execute<string[]>(libraryPaths)).toEqual([]);
  const copies = copiesOf(user);
  expect(copies).toHaveLength(1);
  expect(copies[0]).toMatch(/app-store\.json\.damaged-\d{8}T\d{6}$/);
  check(copies[0]);
  const warnings = running.stderr().split('\n').filter((line) => line.includes(copies[0]));
  expect(warnings).toHaveLength(1);
  await clickOn(running.driver, '[aria-label="Toggle theme"]');
  const saved = await waitForStore(user, (store) => store.theme === 'dark', 'the dark theme');
  expect(saved).toEqual({ theme: 'dark' });
  expect(copiesOf(user)).toEqual(copies);
}

describe('a damaged store file', () => {
  it.each(damaged)('%s: kept aside byte for byte, the store starts empty', async (_name, bytes) => {
    const user = makeUserHome();
    mkdirSync(dirname(user.storeFile), { recursive: true });
    writeFileSync(user.storeFile, bytes);
    const running = await startWith(user);
    await expectKeptAside(user, running, (copy) => expect(readFileSync(copy).equals(bytes)).toBe(true));
  });

  it('a folder in the file’s place: moved aside whole', async () => {
    const user = makeUserHome();
    mkdirSync(user.storeFile, { recursive: true });
    writeFileSync(join(user.storeFile, 'note.txt'), 'kept');
    const running = await startWith(user);
    await expectKeptAside(user, running, (copy) => expect(readFileSync(join(copy, 'note.txt'), 'utf8')).toBe('kept'));
  });

  // Root reads a file of mode 000 all the same; the folder above stands for it then.
  it.skipIf(runsAsRoot)('a file that may not be read: kept aside with its bytes and mode', async () => {
    const user = makeUserHome();
    seedStore(user, goodStore);
    chmodSync(user.storeFile, 0o000);
    const running = await startWith(user);
    await expectKeptAside(user, running, (copy) => {
      expect(statSync(copy).mode & 0o777).toBe(0);
      chmodSync(copy, 0o600);
      expect(readFileSync(copy, 'utf8')).toBe(goodText);
    });
  });

  it('three damaged starts keep three copies; a good store is read and never moved', async () => {
    const user = makeUserHome();
    homes.push(user.home);
    for (let run = 0; run < 4; run++) {
      mkdirSync(dirname(user.storeFile), { recursive: true });
      writeFileSync(user.storeFile, `{"run": ${run},`);
      app = await launchApp(user);
      await waitForValue(app.driver, theme, 'light', 'the theme of an empty store');
      await quitApp(app);
      app = undefined;
    }
    const copies = copiesOf(user).sort();
    expect(copies).toHaveLength(3);
    // The oldest went: the three kept are runs 1 to 3, in the order of their names.
    expect(copies.map((copy) => readFileSync(copy, 'utf8'))).toEqual(['{"run": 1,', '{"run": 2,', '{"run": 3,']);
    // The last run's exit wrote a valid store, which the next start reads as it is.
    expect(readStore(user)).toEqual({});
    seedStore(user, goodStore);
    app = await launchApp(user);
    await waitForValue(app.driver, theme, 'dark', 'the stored theme');
    expect(app.stderr()).not.toMatch(/damaged/);
    expect(copiesOf(user)).toHaveLength(3);
    await quitApp(app);
    app = undefined;
    expect(JSON.parse(readStoreText(user) ?? '')).toEqual(goodStore);
  });
});
