import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, ftruncateSync, mkdirSync, openSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchApp, waitFor, type RunningApp } from './harness/app';
import { invoke, readFileFromPage } from './harness/host';
import { launchWithTitle, userWithBook } from './harness/reader';
import { readStore } from './harness/store';

// What the host lets through from the page: which frames reach it, which files
// it opens, and how it lives on when its web process dies.
const fixtures = resolve(__dirname, '../fixtures/pdf');
let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

// The processes of this run whose name starts with `name`: they carry the run's folder in their environment.
function processesOfRun(runDir: string, name: string): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith(name)) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`LUMETRA_E2E_RUN=${runDir}`)) {
        pids.push(Number(entry));
      }
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

const webProcesses = (runDir: string) => processesOfRun(runDir, 'WebKitWebProces');

describe('the host boundary', () => {
  it('admits no request from a frame that is not the app main frame, on any way it tries', async () => {
    app = await launchApp();
    expect((await invoke(app.driver, 'store.load', { path: 'app-store.json' }))).toEqual({ ok: 'app-store.json' });
    // A sandboxed srcdoc frame (origin "null") that may run scripts tries every way to the host. The page's
    // policy refuses inline scripts in such a frame, so the probe runs in it through WebDriver.
    await app.driver.execute(`
      const frame = document.createElement('iframe');
      frame.id = 'probe-frame';
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = '<p>probe</p>';
      document.body.appendChild(frame);`);
    await app.driver.switchToFrame(await app.driver.findElement('#probe-frame'));
    const seen = await app.driver.executeAsync<Record<string, string>>(`
      const done = arguments[arguments.length - 1];
      const report = {};
      report.messageHandler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumetra);
      report.host = typeof window.lumetraHost;
      try { report.parentHost = typeof parent.lumetraHost; } catch (e) { report.parentHost = 'blocked'; }
      const body = new TextEncoder().encode(JSON.stringify({ path: 'app-store.json', key: 'theme', value: 'frame' })).buffer;
      fetch('app://localhost/__bridge/store.set', { method: 'POST', body })
        .then((r) => r.text().then((t) => 'answered ' + r.status + ' ' + t), (e) => 'refused ' + e.name)
        .then((post) => { report.post = post; done(report); });`);
    await app.driver.switchToFrame(null);
    expect(seen).toMatchObject({ messageHandler: 'undefined', host: 'undefined', parentHost: 'blocked' });
    // The app scheme serves GETs of the page's assets alone.
    expect(seen.post).toMatch(/^refused|^answered 405 only GET is served$/);
    // Nothing was written: the page still reads its own value.
    expect(await invoke(app.driver, 'store.get', { path: 'app-store.json', key: 'theme' })).not.toEqual({ ok: ['frame', true] });
    await invoke(app.driver, 'store.save', { path: 'app-store.json' });
    expect(readStore(app.user).theme).not.toBe('frame');
  });

  it('lets a page load the app, its blob: and data: URLs and about: frames, and refuses every other address in the web process', async () => {
    app = await launchApp();
    const { driver } = app;
    // An app-origin document without the page's policy (one of its stylesheets), so that only the
    // web process's own refusal stands between it and any address. app://other/ would be answered
    // by the app's scheme handler (which serves the page for any host) were it not refused.
    const sheet = await driver.execute<string>(`return document.querySelector('link[rel="stylesheet"]').href`);
    await driver.execute('location.href = arguments[0]', [sheet]);
    await waitFor(async () => (await driver.execute<string>('return location.href + " " + document.readyState')) === `${sheet} complete`, 15000, 'the stylesheet');
    const seen = await driver.executeAsync<Record<string, string>>(`
      const done = arguments[arguments.length - 1];
      const blob = URL.createObjectURL(new Blob(['from a blob'], { type: 'text/plain' }));
      const loads = {
        app: '/icon.png', blob, data: 'data:text/plain,from%20data',
        otherHost: 'app://other/', lookalikeHost: 'app://localhost.evil/', loopback: 'http://127.0.0.1:9/',
        file: 'file:///etc/hostname', blobOfAnotherOrigin: 'blob:https://example.com/0c8a',
      };
      const seen = {};
      const fetches = Object.entries(loads).map(([name, url]) =>
        fetch(url).then((r) => { seen[name] = 'loaded ' + r.status; }, () => { seen[name] = 'refused'; }));
      const frame = document.createElement('iframe');
      const framed = new Promise((resolve) => frame.addEventListener('load', resolve));
      frame.src = 'about:blank';
      document.body.appendChild(frame);
      Promise.all([...fetches, framed]).then(() => { seen.aboutBlank = frame.contentDocument ? 'loaded' : 'refused'; done(seen); });`);
    expect(seen).toEqual({
      app: 'loaded 200', blob: 'loaded 200', data: 'loaded 200', aboutBlank: 'loaded',
      otherHost: 'refused', lookalikeHost: 'refused', loopback: 'refused', file: 'refused', blobOfAnotherOrigin: 'refused',
    });
  });

  it('gives the host functions to no sub-frame, not even one of the app origin', async () => {
    app = await launchApp();
    const { driver } = app;
    const book = join(app.user.home, 'book.epub');
    writeFileSync(book, 'book');
    // The app page's policy allows no frames: the main frame moves to one of the app's stylesheets, an
    // app-origin document without that policy, and frames the same address there.
    const sheet = await driver.execute<string>(`return document.querySelector('link[rel="stylesheet"]').href`);
    expect(sheet).toMatch(/^app:\/\/localhost\//);
    await driver.execute('location.href = arguments[0]', [sheet]);
    const shows = (uri: string) => async () => (await driver.execute<string>('return location.href + " " + document.readyState')) === `${uri} complete`;
    await waitFor(shows(sheet), 15000, 'the stylesheet in the main frame');
    // The main frame, still on the app origin, has both functions.
    expect(await readFileFromPage(driver, book)).toEqual({ ok: Buffer.from('book') });
    expect(await invoke(driver, 'store.load', { path: 'app-store.json' })).toEqual({ ok: 'app-store.json' });
    await driver.execute(`
      const frame = document.createElement('iframe');
      frame.id = 'app-frame';
      frame.src = arguments[0];
      document.body.appendChild(frame);`, [sheet]);
    await driver.switchToFrame(await driver.findElement('#app-frame'));
    await waitFor(shows(sheet), 15000, 'the stylesheet in the sub-frame');
    const seen = await driver.executeAsync<Record<string, string>>(`
      const [path, done] = [arguments[0], arguments[arguments.length - 1]];
      const text = (reason) => typeof reason === 'string' ? reason : reason instanceof Error ? reason.name + ' ' + reason.message : String(reason);
      const attempt = (call) => {
        try {
          return Promise.resolve(call()).then((value) => 'answered ' + String(value), (reason) => 'refused ' + text(reason));
        } catch (error) {
          return Promise.resolve('refused ' + text(error));
        }
      };
      Promise.all([
        attempt(() => window.lumetraHost.readFile(path)),
        attempt(() => window.lumetraHost.invoke({ cmd: 'store.get', args: { path: 'app-store.json', key: 'theme' } })),
      ]).then(([readFile, invoke]) => done({ host: typeof window.lumetraHost, origin: location.origin, readFile, invoke }));`, [book]);
    await driver.switchToFrame(null);
    expect(seen.origin).toBe('app://localhost');
    expect(seen.readFile).toMatch(/^refused (TypeError .*|Command fs\.readFile not allowed by ACL)$/);
    expect(seen.invoke).toMatch(/^refused (TypeError .*|Command invoke not allowed by ACL)$/);
    expect(seen.host).toBe('undefined');
  });

  it('opens only regular files up to the limit, at once', async () => {
    app = await launchApp();
    const home = app.user.home;
    const fifo = join(home, 'pipe.epub');
    execFileSync('mkfifo', [fifo]);
    // Sparse: one byte past 1 GiB costs no disk.
    const large = join(home, 'large.pdf');
    const fd = openSync(large, 'w');
    ftruncateSync(fd, 2 ** 30 + 1);
    closeSync(fd);
    const shelf = join(home, 'shelf');
    mkdirSync(shelf);
    const book = join(home, 'book.epub');
    writeFileSync(book, 'book');
    const nul = 'invalid args `path` for command `fs.readFile`: a path cannot hold a NUL byte';
    const cases: [string, string][] = [
      [fifo, `failed to open file at path: ${fifo} with error: not a regular file (a FIFO)`],
      [home, `forbidden path: ${home}`],
      [shelf, `failed to open file at path: ${shelf} with error: not a regular file (a folder)`],
      [large, `failed to read file as text at path: ${large} with error: the file is larger than 1 GiB, the limit of a whole-file read`],
      [`${book}\0.pdf`, nul],
    ];
    for (const [path, error] of cases) {
      expect(await readFileFromPage(app.driver, path), path).toEqual({ error });
    }
    // Nothing blocked: a worker is free for the next read.
    expect(await readFileFromPage(app.driver, book)).toEqual({ ok: Buffer.from('book') });
  });

  // WebDriver ends its session when the page's process dies, so what follows is seen from outside:
  // the host lives on, a new web process runs, and the reloaded page reads its last book again
  // (its progress report saves the store: a new file replaces the old one).
  it('reloads the page into the same window when the web process dies, with the last book', async () => {
    const { user, path } = userWithBook('short.pdf', join(fixtures, 'short.pdf'));
    const running = await launchWithTitle(user, 'Short Sample');
    const store = user.storeFile;
    const inode = () => (existsSync(store) ? statSync(store).ino : 0);
    await waitFor(async () => {
      const seen = inode();
      await new Promise((r) => setTimeout(r, 1500));
      return seen !== 0 && seen === inode();
    }, 20000, 'a quiet store');
    const savedBefore = inode();
    const before = webProcesses(running.runDir);
    expect(before.length).toBeGreaterThan(0);
    for (const pid of before) process.kill(pid, 'SIGKILL');
    try {
      await waitFor(async () => inode() !== savedBefore, 30000, 'the reloaded page to save the store');
      expect(webProcesses(running.runDir).some((pid) => !before.includes(pid))).toBe(true);
      expect(existsSync(join(running.runDir, 'exit-code'))).toBe(false);
      expect(readStore(user).lastOpenedBook).toBe(path);
    } finally {
      for (const pid of processesOfRun(running.runDir, 'lumetra-e-book')) process.kill(pid, 'SIGKILL');
      await running.stop().catch(() => undefined);
    }
  });
});
