// The Debian package as Debian's own tools see it (lintian, appstreamcli), what it ships, and
// the version each of its files names.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build, type Plugin } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildDir, installed, make, root } from './harness';

const appId = 'com.lumetra.ebook.reader';
const name = 'lumetra-e-book-reader';
const version: string = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8')).version;

let deb = '';
let unpacked = '';

beforeAll(() => {
  make('deb');
  const debs = readdirSync(join(buildDir, 'package')).filter((file) => file.endsWith('.deb'));
  expect(debs).toEqual([`${name}_${version}_amd64.deb`]);
  deb = join(buildDir, 'package', debs[0]);
  unpacked = mkdtempSync(join(tmpdir(), 'lumetra-deb-'));
  execFileSync('dpkg-deb', ['-x', deb, unpacked]);
});

afterAll(() => {
  if (unpacked) rmSync(unpacked, { recursive: true, force: true });
});

describe('make deb', () => {
  it.skipIf(!installed('lintian'))('makes a package lintian reports nothing on at its default level', () => {
    const run = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
    // Its one notice on stderr, about running as root, is no finding.
    const findings = `${run.stdout}${run.stderr}`.split('\n').filter((line) => /^[EWIXP]: /.test(line));
    expect(findings).toEqual([]);
    expect(run.status).toBe(0);
  });

  it.skipIf(!installed('appstreamcli'))('ships metainfo that appstreamcli accepts, naming the desktop entry it ships', () => {
    const metainfo = join(unpacked, `usr/share/metainfo/${appId}.metainfo.xml`);
    const run = spawnSync('appstreamcli', ['validate', '--no-net', metainfo], { encoding: 'utf8' });
    expect(run.status, run.stdout + run.stderr).toBe(0);
    const xml = readFileSync(metainfo, 'utf8');
    expect(xml).toContain(`<id>${appId}</id>`);
    const launchable = xml.match(/<launchable type="desktop-id">([^<]+)<\/launchable>/)?.[1];
    expect(readdirSync(join(unpacked, 'usr/share/applications'))).toEqual([launchable]);
  });

  it('ships the manual page, the changelog and the copyright file where Debian keeps them', () => {
    const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' });
    for (const path of [`usr/share/man/man1/${name}.1.gz`, `usr/share/doc/${name}/changelog.gz`, `usr/share/doc/${name}/copyright`]) {
      expect(files).toContain(`./${path}\n`);
    }
    // The manual page reads without a complaint from man.
    const man = spawnSync('man', ['--warnings', '-l', join(unpacked, `usr/share/man/man1/${name}.1.gz`)], {
      encoding: 'utf8',
      env: { ...process.env, MANWIDTH: '80' },
    });
    expect(man.stderr).toBe('');
    expect(man.stdout).toContain('app-store.json');
  });

  it("names package.json's version in the package, the changelog's last entry and the metainfo's last release", () => {
    expect(execFileSync('dpkg-deb', ['-f', deb, 'Version'], { encoding: 'utf8' }).trim()).toBe(version);
    const changelog = execFileSync('gzip', ['-dc', join(unpacked, `usr/share/doc/${name}/changelog.gz`)], { encoding: 'utf8' });
    expect(changelog.match(/^\S+ \(([^)]+)\)/)?.[1]).toBe(version);
    const metainfo = readFileSync(join(root, `packaging/${appId}.metainfo.xml`), 'utf8');
    expect(metainfo.match(/<release version="([^"]+)"/)?.[1]).toBe(version);
  });
});

// The npm packages whose files go into the page build: every module the build reads, the
// workers' included.
async function bundledPackages(): Promise<Set<string>> {
  const seen = new Set<string>();
  const lister = (): Plugin => ({
    name: 'list-packages',
    enforce: 'pre',
    load(id) {
      const match = id.match(/node_modules\/((?:@[^/]+\/)?[^/]+)\//);
      if (match) seen.add(match[1]);
      return null;
    },
  });
  const outDir = mkdtempSync(join(tmpdir(), 'lumetra-page-'));
  try {
    await build({
      root,
      configFile: join(root, 'vite.config.ts'),
      logLevel: 'silent',
      plugins: [lister()],
      worker: { plugins: () => [lister()] },
      build: { outDir, write: false },
    });
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
  return seen;
}

describe('the copyright file', () => {
  it('has a stanza for each npm package the page build takes files from, and for no other', async () => {
    const copyright = readFileSync(join(root, 'packaging/copyright'), 'utf8');
    const named = new Set(
      [...copyright.matchAll(/^Files: (.*)$/gm)].flatMap((m) =>
        m[1].split(' ').flatMap((glob) => glob.match(/^node_modules\/((?:@[^/]+\/)?[^/*]+)\//)?.[1] ?? []),
      ),
    );
    const bundled = await bundledPackages();
    expect(bundled.size).toBeGreaterThan(10);
    expect([...named].sort()).toEqual([...bundled].sort());
  });

  it('gives every licence it names its text or the common licence it refers to', () => {
    const copyright = readFileSync(join(root, 'packaging/copyright'), 'utf8');
    const paragraphs = copyright.split(/\n\n+/);
    const used = new Set(
      paragraphs
        .filter((p) => p.startsWith('Files:'))
        .flatMap((p) => (p.match(/^License: (.*)$/m)?.[1] ?? '').split(/ or | and /)),
    );
    const texts = new Set(paragraphs.filter((p) => p.startsWith('License:')).map((p) => p.split('\n')[0].slice(9)));
    const inline = paragraphs.filter((p) => p.startsWith('Files:') && /^License: .*\n /m.test(p)).map((p) => p.match(/^License: (.*)$/m)![1]);
    expect([...used].filter((licence) => !texts.has(licence) && !inline.includes(licence))).toEqual([]);
  });
});
