// Launches the automation build under WebKitWebDriver with its own HOME and
// XDG folders, so each test has its own store and readable folders.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { WebDriver } from './webdriver';

export const root = resolve(__dirname, '../../..');
export const buildDir = join(root, process.env.BUILD_DIR ?? 'build');
const appBinary = join(buildDir, 'lumetra-e-book-reader-automation');
const screenshotDir = join(buildDir, 'e2e-screenshots');

export interface UserHome {
  home: string;
  documents: string;
  storeFile: string;
  env: NodeJS.ProcessEnv;
}

// A fresh user: HOME with the XDG user folders, data and config homes.
export function makeUserHome(): UserHome {
  const home = mkdtempSync(join(tmpdir(), 'lumetra-e2e-'));
  const dirs = { DESKTOP: 'Desktop', DOCUMENTS: 'Documents', DOWNLOAD: 'Downloads', MUSIC: 'Music', PICTURES: 'Pictures', VIDEOS: 'Videos' };
  for (const name of Object.values(dirs)) mkdirSync(join(home, name));
  mkdirSync(join(home, '.config'), { recursive: true });
  mkdirSync(join(home, '.local/share'), { recursive: true });
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  writeFileSync(
    join(home, '.config/user-dirs.dirs'),
    Object.entries(dirs).map(([k, v]) => `XDG_${k}_DIR="$HOME/${v}"\n`).join(''),
  );
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: join(home, 'run'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  return {
    home,
    documents: join(home, 'Documents'),
    storeFile: join(home, '.local/share/com.lumetra.ebook.reader/app-store.json'),
    env,
  };
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolvePort(address.port) : reject(new Error('no port'))));
    });
  });
}

export interface RunningApp {
  driver: WebDriver;
  user: UserHome;
  runDir: string;
  // Resolves with the app's exit code once it has ended.
  exitCode(timeoutMs?: number): Promise<number>;
  stderr(): string;
  stop(): Promise<void>;
}

// `binary`: an automation build elsewhere than the build folder's (an installed one, a copy).
export async function launchApp(user: UserHome = makeUserHome(), binary = appBinary): Promise<RunningApp> {
  const port = await freePort();
  const runDir = mkdtempSync(join(tmpdir(), 'lumetra-run-'));
  const env = { ...user.env, LUMETRA_E2E_APP: binary, LUMETRA_E2E_RUN: runDir };
  const driverProcess: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`).then((r) => r.ok).catch(() => false)), 10000, 'WebKitWebDriver');
  const driver = await WebDriver.createSession(base, {
    'webkitgtk:browserOptions': { binary: join(__dirname, 'launch-app.sh'), args: ['--automation'] },
    pageLoadStrategy: 'normal',
    timeouts: { pageLoad: 15000, script: 15000 },
  });
  await waitFor(async () => (await driver.execute<string>('return document.readyState')) === 'complete', 15000, 'page load');

  const exitFile = join(runDir, 'exit-code');
  return {
    driver,
    user,
    runDir,
    async exitCode(timeoutMs = 15000) {
      await waitFor(async () => existsSync(exitFile), timeoutMs, 'app exit');
      return Number(readFileSync(exitFile, 'utf8').trim());
    },
    stderr: () => (existsSync(join(runDir, 'stderr.log')) ? readFileSync(join(runDir, 'stderr.log'), 'utf8') : ''),
    // Ends the session, which closes the app, then ends what is left of its process
    // group (its web and network processes take seconds to notice), so nothing writes
    // into its folders once the test removes them.
    async stop() {
      await driver.deleteSession();
      await waitFor(async () => existsSync(exitFile), 10000, 'app exit').catch(() => undefined);
      await endProcessGroup(runDir);
      driverProcess.kill();
    },
  };
}

// True while a process of the group runs; one that has ended but is not yet reaped
// (state Z in /proc/<pid>/stat) no longer counts.
function groupRuns(group: number): boolean {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(pgrp) === group && state !== 'Z') return true;
  }
  return false;
}

async function endProcessGroup(runDir: string): Promise<void> {
  const pidFile = join(runDir, 'pid');
  if (!existsSync(pidFile)) return;
  const group = Number(readFileSync(pidFile, 'utf8'));
  if (!(group > 1) || !groupRuns(group)) return;
  try {
    process.kill(-group, 'SIGKILL');
  } catch {
    return; // already gone
  }
  await waitFor(async () => !groupRuns(group), 5000, "the app's processes to end").catch(() => undefined);
}

export async function waitFor(check: () => Promise<boolean>, timeoutMs: number, what: string): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await check().catch(() => false)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function saveScreenshot(name: string, png: Buffer): string {
  mkdirSync(screenshotDir, { recursive: true });
  const file = join(screenshotDir, `${name}.png`);
  writeFileSync(file, png);
  return file;
}

// Closes the window as a user would and waits for the process to end; resolves with its exit code.
export async function quitApp(app: RunningApp): Promise<number> {
  await app.driver.closeWindow().catch(() => undefined);
  const code = await app.exitCode();
  await app.stop();
  return code;
}

// Removes a test folder. The web process may outlive the app for a moment and still write
// its cache there: retry for a while, then leave the folder rather than fail the test.
export function removeFolder(dir: string): void {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch {
    // A leftover temporary folder harms no later test: each has its own.
  }
}
