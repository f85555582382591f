// The installed program: the install rules' layout under a DESTDIR, the desktop entry,
// the installed executables started with a fresh HOME, `make uninstall`; and a copy of the
// executable that has no extension beside it.
//
// The install runs `cmake --install` on the build folder, which is what `make install`
// does once it has built (building again here would rewrite what other test files run).
// The release executable has no automation: it shows that its page reached the host by
// what the page writes to the store. The automation build, installed beside it for this
// test alone (component "automation"), is driven to read the book's text.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { hostMissingText } from '../../ui/host/bridge';
import { buildDir, launchApp, root, saveScreenshot, type RunningApp } from './harness/app';
import { boxOf, freshScreenshot, settled, waitForText } from './harness/page';
import { decodePng } from './harness/png';
import { launchWithTitle, userWithBook, waitForHeading } from './harness/reader';
import { waitForStore } from './harness/store';
import { findWindow, windowProperties } from './harness/x11';

const prefix = '/usr/local';
const appId = 'com.lumetra.ebook.reader';
const productName = 'Lumetra E-Book Reader';
const executable = 'lumetra-e-book-reader';
const lighthouse = { file: join(root, 'tests/fixtures/epub/lighthouse.epub'), title: 'The Lighthouse Keeper' };
const extensionMissing = /web-process extension \S+ not found/;

// The build folder's install records: a developer's own install keeps them.
const records = ['install_manifest.txt', 'install_folders.txt', 'install_manifest_automation.txt'];
const savedRecords = new Map<string, Buffer>();

let destdir = '';
let installed = '';
let before: string[] = [];
let app: RunningApp | undefined;

// Every file and folder under `dir`, relative to it, sorted.
function tree(dir: string, under = ''): string[] {
  return readdirSync(join(dir, under), { withFileTypes: true })
    .flatMap((entry) => {
      const path = under ? `${under}/${entry.name}` : entry.name;
      return entry.isDirectory() ? [`${path}/`, ...tree(dir, path)] : [path];
    })
    .sort();
}

function cmakeInstall(...extra: string[]): void {
  execFileSync('cmake', ['--install', buildDir, '--prefix', prefix, ...extra], {
    env: { ...process.env, DESTDIR: destdir },
    stdio: 'pipe',
  });
}

// The mean colour and coverage of an icon, colours weighted by alpha: scaling down keeps them.
function meanOf(png: Buffer): { size: number; rgba: number[] } {
  const image = decodePng(png);
  const sum = [0, 0, 0, 0];
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const [r, g, b, a] = image.rgbaAt(x, y);
      sum[0] += r * a;
      sum[1] += g * a;
      sum[2] += b * a;
      sum[3] += a;
    }
  }
  expect(image.width).toBe(image.height);
  return { size: image.width, rgba: [sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], sum[3] / (image.width * image.height)] };
}

beforeAll(() => {
  for (const name of records) {
    const file = join(buildDir, name);
    if (existsSync(file)) savedRecords.set(name, readFileSync(file));
    rmSync(file, { force: true });
  }
  destdir = mkdtempSync(join(tmpdir(), 'lumetra-destdir-'));
  installed = join(destdir, prefix);
  // The prefix already holds another program's entry, in a folder the install shares.
  mkdirSync(join(installed, 'share/applications'), { recursive: true });
  writeFileSync(join(installed, 'share/applications/other.desktop'), '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n');
  before = tree(destdir);
  cmakeInstall();
});

afterAll(() => {
  for (const name of records) {
    const saved = savedRecords.get(name);
    if (saved) writeFileSync(join(buildDir, name), saved);
    else rmSync(join(buildDir, name), { force: true });
  }
});

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

describe('make install', () => {
  it('installs the release executable, its extension, the desktop entry, the icons, the metainfo and the documents, and not the test build', () => {
    const files = tree(installed).filter((path) => !path.endsWith('/') && path !== 'share/applications/other.desktop');
    expect(files.filter((path) => !path.startsWith('lib/'))).toEqual([
      `bin/${executable}`,
      `share/applications/${appId}.desktop`,
      `share/doc/${executable}/changelog.gz`,
      `share/doc/${executable}/copyright`,
      `share/icons/hicolor/128x128/apps/${appId}.png`,
      `share/icons/hicolor/256x256/apps/${appId}.png`,
      `share/icons/hicolor/32x32/apps/${appId}.png`,
      `share/man/man1/${executable}.1.gz`,
      `share/metainfo/${appId}.metainfo.xml`,
    ]);
    // One extension, alone in the private folder WebKit loads every module of.
    expect(files.filter((path) => path.startsWith('lib/'))).toEqual([
      expect.stringMatching(/^lib\/lumetra-e-book-reader\/web-extensions\/[\w-]+\.so$/),
    ]);
    expect(statSync(join(installed, 'bin', executable)).mode & 0o111).toBe(0o111);
    // Nothing of the build tree: no run path into it.
    expect(execFileSync('readelf', ['-d', join(installed, 'bin', executable)], { encoding: 'utf8' })).not.toMatch(/RUNPATH|RPATH/);

    // 256 px is the window icon's own file; the smaller ones are that picture scaled down.
    const icon = (size: number) => readFileSync(join(installed, `share/icons/hicolor/${size}x${size}/apps/${appId}.png`));
    const windowIcon = readFileSync(join(root, 'public/icon.png'));
    expect(icon(256).equals(windowIcon)).toBe(true);
    const original = meanOf(windowIcon);
    for (const size of [32, 128]) {
      const scaled = meanOf(icon(size));
      expect(scaled.size).toBe(size);
      scaled.rgba.forEach((value, i) => expect(Math.abs(value - original.rgba[i]), `${size} px, channel ${i}`).toBeLessThan(i === 3 ? 0.01 : 1));
    }
  });

  it('writes a desktop entry that desktop-file-validate accepts, naming the installed executable and the theme icon', () => {
    const entry = join(installed, `share/applications/${appId}.desktop`);
    // It exits non-zero on an error; it prints warnings and hints, and prints nothing for this entry.
    expect(execFileSync('desktop-file-validate', [entry], { encoding: 'utf8', stdio: 'pipe' })).toBe('');
    const lines = readFileSync(entry, 'utf8').trim().split('\n');
    expect(lines[0]).toBe('[Desktop Entry]');
    const keys = Object.fromEntries(lines.slice(1).map((line) => line.split(/=(.*)/s, 2)));
    // No MIME types, categories or descriptions.
    expect(keys).toEqual({
      Type: 'Application',
      Name: productName,
      Exec: `${prefix}/bin/${executable}`,
      Icon: appId,
      StartupWMClass: executable,
    });
    expect(existsSync(join(destdir, keys.Exec))).toBe(true);
  });

  it('the installed test build finds its extension from its own place and reads a book, with a fresh HOME', async () => {
    cmakeInstall('--component', 'automation');
    const automation = join(installed, 'bin', `${executable}-automation`);
    try {
      const { user } = userWithBook('lighthouse.epub', lighthouse.file);
      app = await launchWithTitle(user, lighthouse.title, automation);
      await waitForHeading(app, lighthouse.title);
      expect(await app.driver.execute<string>('return typeof window.lumetraHost?.readFile')).toBe('function');
      saveScreenshot('install-automation-book', await app.driver.screenshot());
      expect(app.stderr()).not.toMatch(extensionMissing);
    } finally {
      await app?.stop();
      app = undefined;
      rmSync(automation, { force: true });
      rmSync(join(buildDir, 'install_manifest_automation.txt'), { force: true });
    }
  });

  it('the installed release executable opens the stored book: its page reaches the host', async () => {
    const { user, path } = userWithBook('lighthouse.epub', lighthouse.file);
    const child = spawn(join(installed, 'bin', executable), [], { env: user.env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    const ended = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    try {
      // The page read the store through the extension, opened the book and stored its title.
      await waitForStore(
        user,
        (store) => (store.bookMeta as Record<string, { title?: string }> | undefined)?.[path]?.title === lighthouse.title,
        "the book's title",
        30000,
      );
      // The window a launcher matches to the entry (StartupWMClass).
      expect(windowProperties(findWindow(productName))).toMatch(new RegExp(`^WM_CLASS\\(STRING\\) = "${executable}",`, 'm'));
      expect(stderr).not.toMatch(extensionMissing);
    } finally {
      process.kill(-child.pid!, 'SIGTERM');
      await ended;
    }
  });

  // The extension's file name, whatever the build calls it: the one module in its folder.
  const extensionFile = () => readdirSync(join(buildDir, 'web-extensions')).filter((name) => name.endsWith('.so'));

  it.each([
    ['without its extension', (_bin: string) => undefined, true],
    ['with an extension WebKit cannot load', (bin: string) => {
      const [name] = extensionFile();
      mkdirSync(join(bin, 'web-extensions'));
      writeFileSync(join(bin, 'web-extensions', name), 'not a shared library');
    }, false],
  ])('a copy of the executable %s says so where the book would be', async (name, prepare, warned) => {
    expect(extensionFile()).toHaveLength(1);
    const bin = mkdtempSync(join(tmpdir(), 'lumetra-alone-'));
    const copy = join(bin, `${executable}-automation`);
    copyFileSync(join(buildDir, `${executable}-automation`), copy);
    prepare(bin);
    const { user } = userWithBook('lighthouse.epub', lighthouse.file);
    app = await launchApp(user, copy);
    const alert = '.reader-main [role="alert"]';
    await waitForText(app.driver, alert, hostMissingText);
    await settled(app.driver);
    // Drawn, not only in the document: text pixels inside the message's box, which is the
    // reader area's width with the sidebar closed.
    const box = await boxOf(app.driver, alert);
    expect(box.right - box.left).toBe(box.viewportWidth);
    const shot = await freshScreenshot(app.driver);
    saveScreenshot(`install-extension-${name.replace(/\W+/g, '-')}`, shot);
    const image = decodePng(shot);
    const background = image.colourAt(box.left + 2, box.top + 2);
    let ink = 0;
    for (let y = Math.ceil(box.top); y < box.bottom; y += 2) {
      for (let x = Math.ceil(box.left); x < box.right; x += 2) if (image.colourAt(x, y) !== background) ink++;
    }
    expect(ink).toBeGreaterThan(300);
    // The host names what it did not find; a file that is there but does not load is WebKit's to report.
    if (warned) expect(app.stderr()).toMatch(extensionMissing);
    else expect(app.stderr()).not.toMatch(extensionMissing);
  });

  it('make uninstall removes what the install wrote and the folders it made, and nothing else', () => {
    execFileSync('make', ['-C', root, 'uninstall', `DESTDIR=${destdir}`, `BUILD_DIR=${buildDir}`], { stdio: 'pipe' });
    expect(tree(destdir)).toEqual(before);
    expect(existsSync(join(buildDir, 'install_manifest.txt'))).toBe(false);
  });
});
