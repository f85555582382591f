import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchApp, makeUserHome, quitApp, removeFolder, waitFor, type RunningApp, type UserHome } from './harness/app';
import { cancelOpenDialog, pickInOpenDialog } from './harness/dialog';
import { collect, invoke, readFileFromPage, startInvoke, type Outcome } from './harness/host';
import { readStore, readStoreText, seedStore, waitForStore } from './harness/store';

const fixtures = resolve(__dirname, '../fixtures');
const epub = join(fixtures, 'epub/lighthouse.epub');
const pdf = join(fixtures, 'pdf/plain.pdf');
const bookFilters = [{ name: 'Books', extensions: ['epub', 'mobi', 'pdf'] }];

let app: RunningApp | undefined;
const scratch: string[] = [];

afterEach(async () => {
  // The app ends before its HOME goes; its web process may still be writing its cache, hence the retries.
  if (app) await quitApp(app).catch(() => app?.stop());
  app = undefined;
  for (const dir of scratch.splice(0)) removeFolder(dir);
});

function user(): UserHome {
  const made = makeUserHome();
  scratch.push(made.home);
  return made;
}

// A folder outside the test HOME and every XDG user folder.
function outsideFolder(): string {
  const dir = mkdtempSync(join(tmpdir(), 'lumetra-outside-'));
  scratch.push(dir);
  return dir;
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function place(source: string, ...target: string[]): string {
  const file = join(...target);
  mkdirSync(resolve(file, '..'), { recursive: true });
  copyFileSync(source, file);
  return file;
}

// Opens the dialog as the page does and chooses `path` in it, or cancels it for null.
async function pick(running: RunningApp, path: string | null): Promise<Outcome<unknown>> {
  await startInvoke(running.driver, 'pick', 'dialog.open', { filters: bookFilters, multiple: false, directory: false });
  await (path === null ? cancelOpenDialog() : pickInOpenDialog(path));
  let outcome: Outcome<unknown> | null = null;
  await waitFor(async () => (outcome = await collect(running.driver, 'pick')) !== null, 10000, 'the dialog reply');
  return outcome!;
}

describe('file service', () => {
  it('reads books beneath the home and the user folders, at any depth and in dot-folders', async () => {
    const home = user();
    const books = [
      place(epub, home.documents, 'lighthouse.epub'),
      place(pdf, home.home, 'Downloads', 'nested', 'deeper', 'plain.pdf'),
      place(epub, home.home, '.hidden-books', 'lighthouse.epub'),
      place(pdf, home.home, 'plain.pdf'),
    ];
    app = await launchApp(home);
    for (const book of books) {
      const outcome = await readFileFromPage(app.driver, book);
      expect(outcome, book).toEqual({ ok: readFileSync(book) });
    }
  });

  it('refuses a book outside the readable folders until it is picked, for this run only', async () => {
    const home = user();
    const outside = outsideFolder();
    const book = place(epub, outside, 'lighthouse.epub');
    const sibling = place(pdf, outside, 'plain.pdf');
    app = await launchApp(home);

    expect(await readFileFromPage(app.driver, book)).toEqual({ error: `forbidden path: ${book}` });
    // A cancelled dialog adds nothing.
    expect(await pick(app, null)).toEqual({ ok: null });
    expect(await readFileFromPage(app.driver, book)).toEqual({ error: `forbidden path: ${book}` });
    expect(await pick(app, book)).toEqual({ ok: book });
    expect(await readFileFromPage(app.driver, book)).toEqual({ ok: readFileSync(book) });
    // The pick is that file alone, not its folder.
    expect(await readFileFromPage(app.driver, sibling)).toEqual({ error: `forbidden path: ${sibling}` });

    expect(await quitApp(app)).toBe(0);
    app = await launchApp(home);
    expect(await readFileFromPage(app.driver, book)).toEqual({ error: `forbidden path: ${book}` });
  });

  it('refuses ".." paths, missing files and URLs without a path with their own texts', async () => {
    const home = user();
    const book = place(epub, home.documents, 'lighthouse.epub');
    app = await launchApp(home);
    const traversal =
      'invalid args `path` for command `fs.readFile`: cannot traverse directory, rewrite the path without the use of `../`';
    const missing = join(home.documents, 'missing.epub');
    const refusals: [string, string | RegExp][] = [
      // Refused even though the path leads back into Documents.
      [`${home.documents}/../Documents/lighthouse.epub`, traversal],
      [`${home.documents}/sub/../lighthouse.epub`, traversal],
      [missing, new RegExp(`^failed to open file at path: ${missing} with error: .+`)],
      ['/etc/hostname', 'forbidden path: /etc/hostname'],
      ['https://example.com/lighthouse.epub', 'URL is not a valid path'],
    ];
    for (const [path, text] of refusals) {
      const outcome = await readFileFromPage(app.driver, path);
      const expected = text instanceof RegExp ? text : new RegExp(`^${escape(text)}$`);
      expect('error' in outcome ? outcome.error : 'read', path).toMatch(expected);
    }
    // A file URL names the same book.
    expect(await readFileFromPage(app.driver, `file://${book}`)).toEqual({ ok: readFileSync(book) });
  });
});

describe('admission', () => {
  it('refuses every operation outside the grant table with the ACL text', async () => {
    app = await launchApp(user());
    const operations = ['event.listen', 'fs.writeFile', 'fs.exists', 'fs.readTextFile', 'fs.remove', 'window.setTitle', 'app.version', 'path.resolveDirectory'];
    for (const cmd of operations) {
      expect(await invoke(app.driver, cmd, { path: '/tmp/x' }), cmd).toEqual({ error: `Command ${cmd} not allowed by ACL` });
    }
    // No request reaches the services over the app scheme: it answers GETs of the page's assets alone.
    const post = await app.driver.executeAsync<{ status: number; text: string }>(`
      const done = arguments[arguments.length - 1];
      const body = new TextEncoder().encode(JSON.stringify({ path: '/tmp/x', contents: [] })).buffer;
      fetch('app://localhost/__bridge/fs.writeFile', { method: 'POST', body })
        .then(async (r) => done({ status: r.status, text: await r.text() }), (e) => done({ status: 0, text: String(e) }));
    `);
    expect(post).toEqual({ status: 405, text: 'only GET is served' });
    // A granted operation passes the same check.
    expect(await invoke(app.driver, 'store.load', { path: 'app-store.json' })).toEqual({ ok: 'app-store.json' });
  });
});

describe('store file', () => {
  it('holds a value set by the page 100 ms later without a save, and after the window closes', async () => {
    const home = user();
    // A member the page never uses survives every save.
    seedStore(home, { custom: { kept: [1, 2] }, theme: 'light' });
    app = await launchApp(home);
    const { driver } = app;
    expect(await invoke(driver, 'store.load', { path: 'app-store.json' })).toEqual({ ok: 'app-store.json' });

    // Timed from before the call: a late reply under load must not shorten the measured wait.
    const setAt = Date.now();
    expect(await invoke(driver, 'store.set', { path: 'app-store.json', key: 'probe', value: { n: 1 } })).toEqual({ ok: null });
    const saved = await waitForStore(home, (store) => JSON.stringify(store.probe) === '{"n":1}', 'the probe value');
    expect(Date.now() - setAt).toBeGreaterThanOrEqual(90);
    expect(saved).toMatchObject({ custom: { kept: [1, 2] }, probe: { n: 1 } });
    expect(readStoreText(home)).toBe(JSON.stringify(saved, null, 2));

    // Set and close at once: the save at exit writes it.
    expect(await invoke(driver, 'store.set', { path: 'app-store.json', key: 'atExit', value: 'last' })).toEqual({ ok: null });
    expect(await quitApp(app)).toBe(0);
    app = undefined;
    expect(readStore(home)).toMatchObject({ custom: { kept: [1, 2] }, probe: { n: 1 }, atExit: 'last' });
  });

  it('ends with exit code 0 when the store file cannot be written at exit', async () => {
    const home = user();
    app = await launchApp(home);
    const { driver } = app;
    await invoke(driver, 'store.load', { path: 'app-store.json' });
    await invoke(driver, 'store.set', { path: 'app-store.json', key: 'before', value: 1 });
    expect(await invoke(driver, 'store.save', { path: 'app-store.json' })).toEqual({ ok: null });
    expect(readStore(home)).toEqual({ before: 1 });

    // A folder in the file's place: the write replaces the file by renaming,
    // which fails on a folder also for root, where file modes stop nothing.
    renameSync(home.storeFile, `${home.storeFile}.moved`);
    mkdirSync(home.storeFile);
    writeFileSync(join(home.storeFile, 'occupied'), '');
    await invoke(driver, 'store.set', { path: 'app-store.json', key: 'after', value: 2 });
    const failedSave = await invoke(driver, 'store.save', { path: 'app-store.json' });
    expect('error' in failedSave && failedSave.error).toBeTruthy();

    expect(await quitApp(app)).toBe(0);
    app = undefined;
    expect(readFileSync(`${home.storeFile}.moved`, 'utf8')).toBe(JSON.stringify({ before: 1 }, null, 2));
  });
});
