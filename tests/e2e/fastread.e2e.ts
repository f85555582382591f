import { execFile, execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, existsSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchApp, waitFor, type RunningApp } from './harness/app';
import { groupAnonMiB, residentPeaksMiB, resetResidentPeaks, samplePeakAnon } from './harness/memory';

// window.lumetraHost.readFile: the web-process extension's whole-file read.
let app: RunningApp;
let outside: string;

beforeAll(async () => {
  app = await launchApp();
  outside = mkdtempSync(join(tmpdir(), 'lumetra-outside-'));
});

afterAll(async () => {
  await app?.stop();
  rmSync(outside, { recursive: true, force: true });
});

interface Outcome {
  ok?: { length: number; sha256: string; typed: boolean };
  error?: unknown;
}

// Reads in the page; the digest is computed there with crypto.subtle.
function readInPage(path: unknown): Promise<Outcome> {
  return app.driver.executeAsync<Outcome>(
    `const [path, done] = arguments;
     window.lumetraHost.readFile(path).then(async (bytes) => {
       const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
       done({ ok: { length: bytes.length, typed: bytes instanceof Uint8Array,
                    sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') } });
     }, (reason) => done({ error: reason }));`,
    [path],
  );
}

const sha256 = (data: Buffer) => createHash('sha256').update(data).digest('hex');

const MiB = 2 ** 20;

// Grows (or shrinks) `path` to `size` bytes (sparse) as soon as one of the app's web processes
// holds it open, i.e. once the extension has the host's descriptor; resolves when it
// has, rejects when that did not happen within 20 s.
function growWhenOpened(running: RunningApp, path: string, size: number): Promise<void> {
  const watcher = `
import os, sys, time
group, path, size, end = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), time.time() + 20
def in_group(pid):
    try:
        with open(f'/proc/{pid}/stat') as f:
            stat = f.read()
        return int(stat[stat.rindex(')') + 2:].split()[2]) == group
    except OSError:
        return False
pids = [int(p) for p in os.listdir('/proc') if p.isdigit() and int(p) != group and in_group(p)]
while time.time() < end:
    for pid in pids:
        try:
            if any(os.readlink(f'/proc/{pid}/fd/{fd}') == path for fd in os.listdir(f'/proc/{pid}/fd')):
                os.truncate(path, size)
                sys.exit(0)
        except OSError:
            pass
sys.exit(1)`;
  const group = readFileSync(join(running.runDir, 'pid'), 'utf8').trim();
  return new Promise((resolve, reject) =>
    execFile('python3', ['-c', watcher, group, path, String(size)], (error) => (error ? reject(error) : resolve())),
  );
}

describe('whole-file read through the web-process extension', () => {
  it('is offered to the main frame of the app origin only', async () => {
    expect(await app.driver.execute<string>('return typeof window.lumetraHost?.readFile')).toBe('function');
    const frames = await app.driver.executeAsync<Record<string, string>>(`
      const done = arguments[arguments.length - 1];
      const sources = { srcdoc: null, icon: '/icon.png', blank: 'about:blank' };
      const seen = {};
      let pending = Object.keys(sources).length;
      for (const [name, src] of Object.entries(sources)) {
        const frame = document.createElement('iframe');
        frame.addEventListener('load', () => {
          seen[name] = frame.contentWindow.location.href + ' ' + typeof frame.contentWindow.lumetraHost;
          frame.remove();
          if (--pending === 0) done(seen);
        });
        if (src) frame.src = src; else frame.srcdoc = '<p>frame</p>';
        document.body.appendChild(frame);
      }`);
    // The page's policy refuses frames by address (frame-src 'none'): the icon frame stays blank.
    expect(frames).toEqual({
      srcdoc: 'about:srcdoc undefined',
      icon: 'about:blank undefined',
      blank: 'about:blank undefined',
    });
  });

  it('reads files beneath the home folder byte for byte', async () => {
    const files: [string, Buffer][] = [
      [join(app.user.documents, 'book.pdf'), randomBytes(9 * 1024 * 1024 + 7)],
      [join(app.user.documents, 'small.epub'), randomBytes(70_001)],
      [join(app.user.home, '.hidden', 'one.epub'), Buffer.from([0x5a])],
      [join(app.user.home, 'empty.mobi'), Buffer.alloc(0)],
    ];
    for (const [path, data] of files) {
      mkdirSync(join(path, '..'), { recursive: true });
      writeFileSync(path, data);
    }
    for (const [path, data] of files) {
      expect(await readInPage(path), path).toEqual({ ok: { length: data.length, typed: true, sha256: sha256(data) } });
    }
  });

  it('refuses with the host texts', async () => {
    const far = join(outside, 'far.epub');
    writeFileSync(far, 'far book');
    const traversal = `${app.user.documents}/../Documents/x.epub`; // join() would resolve the '..'
    const missing = join(app.user.documents, 'gone.epub');

    expect(await readInPage(far)).toEqual({ error: `forbidden path: ${far}` });
    const refused = await readInPage(traversal);
    expect(refused.error).toMatch(/cannot traverse directory, rewrite the path without the use of `\.\.\/`$/);
    const failed = await readInPage(missing);
    expect(failed.error).toMatch(new RegExp(`^failed to open file at path: ${missing.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')} with error: `));
    expect(await readInPage(42)).toEqual({ error: 'invalid args `path` for command `fs.readFile`: expected a string' });
  });

  it('refuses a pipe at once instead of waiting for a writer', async () => {
    const pipe = join(app.user.home, 'pipe.epub');
    execFileSync('mkfifo', [pipe]);
    expect(await readInPage(pipe)).toEqual({ error: `failed to open file at path: ${pipe} with error: not a regular file (a FIFO)` });
  });

  it('reads a file that grows past the limit while it is read as far as the size the host checked', async () => {
    const path = join(app.user.documents, 'growing.pdf');
    const fd = openSync(path, 'w');
    ftruncateSync(fd, 768 * MiB);
    closeSync(fd);
    const before = groupAnonMiB(app);
    const peak = samplePeakAnon(app, 50);
    let grew: number;
    let outcome: { length: number; nonZero: number } | { error: unknown };
    try {
      const grown = growWhenOpened(app, path, 3 * 1024 * MiB);
      // Checked in place: a digest would copy the bytes and double what is measured.
      outcome = await app.driver.executeAsync(
        `const [path, done] = arguments;
         window.lumetraHost.readFile(path).then((bytes) => {
           let nonZero = bytes[bytes.length - 1] === 0 ? 0 : 1;
           for (let i = 0; i < bytes.length; i += 4093) if (bytes[i] !== 0) nonZero++;
           done({ length: bytes.length, nonZero });
         }, (reason) => done({ error: reason }));`,
        [path],
      );
      await grown;
    } finally {
      grew = peak.stop() - before;
      console.log(`growing file read: the app tree grew by ${Math.round(grew)} MiB at its peak`);
    }
    // The 768 MiB it had when the host opened it; not a byte of what came after.
    expect(outcome).toEqual({ length: 768 * MiB, nonZero: 0 });
    // One buffer of the checked size, not a second copy nor room for the growth.
    expect(grew).toBeLessThan(768 + 160);
  });

  it('reads a file that shrinks while it is read up to its new end, as a shorter view of the one buffer', async () => {
    const path = join(app.user.documents, 'shrinking.pdf');
    const fd = openSync(path, 'w');
    ftruncateSync(fd, 1024 * MiB);
    closeSync(fd);
    const shrunk = growWhenOpened(app, path, MiB);
    const outcome = await app.driver.executeAsync<{ length: number; buffer: number; nonZero: number } | { error: unknown }>(
      `const [path, done] = arguments;
       window.lumetraHost.readFile(path).then((bytes) => {
         let nonZero = 0;
         for (let i = 0; i < bytes.length; i += 4093) if (bytes[i] !== 0) nonZero++;
         done({ length: bytes.length, buffer: bytes.buffer.byteLength, nonZero });
       }, (reason) => done({ error: reason }));`,
      [path],
    );
    await shrunk;
    expect(outcome).toMatchObject({ buffer: 1024 * MiB, nonZero: 0 });
    expect('length' in outcome && outcome.length).toBeGreaterThanOrEqual(MiB);
    expect('length' in outcome && outcome.length).toBeLessThan(1024 * MiB);
  });

  it('costs at most the limit and one buffer while a file grows from 1 MiB past the limit and the page reads it again and again', async () => {
    const path = join(app.user.documents, 'swelling.pdf');
    // Byte i of the file is i % 251: a read that took bytes from beyond what it was sized for would show it.
    const writer = `
import sys, time
path, limit = sys.argv[1], int(sys.argv[2])
chunk = bytes(i % 251 for i in range(251)) * 4096 * 32
with open(path, 'wb', buffering=0) as f:
    f.write(chunk[:1 << 20])
    written = 1 << 20
    while written <= limit + (64 << 20):
        time.sleep(0.1)
        step = chunk[written % 251:][: 24 << 20]
        f.write(step)
        written += len(step)`;
    const tooLarge = `failed to read file as text at path: ${path} with error: the file is larger than 1 GiB, the limit of a whole-file read`;
    const before = groupAnonMiB(app);
    const peak = samplePeakAnon(app, 50);
    const residentBefore = resetResidentPeaks(app);
    const grower = execFile('python3', ['-c', writer, path, String(1024 * MiB)]);
    const grown = new Promise<void>((resolve, reject) => grower.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`writer ended with ${code}`)))));
    let grew: number;
    let residentGrew: number;
    let seen: { reads: number; lengths: number[]; wrong: string[]; refused: number };
    try {
      await waitFor(async () => existsSync(path) && statSync(path).size >= MiB, 10000, 'the file to start');
      // Reads one after another until a read is refused as too large; each read's array is dropped at once.
      await app.driver.execute(
        `const [path, tooLarge] = arguments;
         const seen = (window.__swelling = { reads: 0, lengths: [], wrong: [], refused: 0, done: false });
         (async () => {
           while (seen.refused === 0) {
             try {
               const bytes = await window.lumetraHost.readFile(path);
               seen.reads++;
               seen.lengths.push(bytes.length);
               for (const at of [0, bytes.length >> 1, bytes.length - 1]) {
                 if (bytes[at] !== at % 251) seen.wrong.push(at + ' of ' + bytes.length);
               }
             } catch (reason) {
               if (reason === tooLarge) seen.refused++;
               else seen.wrong.push(String(reason));
             }
           }
           seen.done = true;
         })();`,
        [path, tooLarge],
      );
      await waitFor(async () => app.driver.execute<boolean>('return window.__swelling.done'), 50000, 'a read refused as too large');
      seen = await app.driver.execute('return window.__swelling');
      await grown;
    } finally {
      grower.kill();
      grew = peak.stop() - before;
      residentGrew = residentPeaksMiB(app) - residentBefore;
      console.log(
        `swelling file: the app tree grew by ${Math.round(grew)} MiB at its sampled peak, its processes' resident peaks ` +
          `by ${Math.round(residentGrew)} MiB (load ${loadavg()[0].toFixed(1)})`,
      );
    }
    console.log(`swelling file: ${seen.reads} reads, the longest ${Math.round(Math.max(...seen.lengths) / MiB)} MiB`);
    expect(seen.wrong).toEqual([]);
    expect(seen.reads).toBeGreaterThan(1);
    expect(Math.max(...seen.lengths)).toBeLessThanOrEqual(1024 * MiB);
    // The limit, one buffer of the JavaScript engine's heap growth, and room for a loaded machine.
    expect(grew).toBeLessThan(1024 + 300);
    expect(residentGrew).toBeLessThan(1024 + 300);
  });

  it('still reads after a reload of the page', async () => {
    const path = join(app.user.home, 'again.epub');
    writeFileSync(path, 'again');
    await app.driver.execute('location.reload()');
    await waitFor(async () => (await app.driver.execute<string>('return document.readyState')) === 'complete'
      && (await app.driver.execute<string>('return typeof window.lumetraHost?.readFile')) === 'function', 15000, 'reload');
    expect(await readInPage(path)).toEqual({ ok: { length: 5, typed: true, sha256: sha256(Buffer.from('again')) } });
  });
});
