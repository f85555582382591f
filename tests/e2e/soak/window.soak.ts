// A bounded random-input soak of the real window: page turns, clicks, the
// wheel, the sidebar, the dialogs, the theme, and host requests good and bad.
// Run by `make soak` against the sanitizer build (BUILD_DIR=build-asan) for
// SOAK_MINUTES (default 10); the host must neither die nor report a fault.
import { copyFileSync, existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { expect, it } from 'vitest';
import { launchApp, makeUserHome, quitApp } from '../harness/app';
import { clickAt, performActions, pressKey, type KeyName } from '../harness/actions';
import { invoke, readFileFromPage } from '../harness/host';
import { seedStore } from '../harness/store';

const minutes = Number(process.env.SOAK_MINUTES ?? 10);
const seed = Number(process.env.SOAK_SEED ?? Date.now() % 100000);
const fixtures = resolve(__dirname, '../../fixtures');

// Small, fast and repeatable: mulberry32.
function random(state: { s: number }): number {
  state.s = (state.s + 0x6d2b79f5) | 0;
  let t = Math.imul(state.s ^ (state.s >>> 15), 1 | state.s);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

const faults = /ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer/;

it(`survives ${minutes} minutes of random input (seed ${seed})`, async () => {
  const user = makeUserHome();
  const books = ['pdf/outline.pdf', 'pdf/short.pdf', 'epub/lighthouse.epub', 'epub/garden.epub', 'mobi/combined.mobi', 'mobi/guide-toc.mobi']
    .map((file) => {
      const path = join(user.documents, file.replace('/', '-'));
      copyFileSync(join(fixtures, file), path);
      return path;
    });
  seedStore(user, { lastOpenedBook: books[0], recentFiles: books });
  const app = await launchApp(user);
  const state = { s: seed };
  const pick = <T>(items: readonly T[]): T => items[Math.floor(random(state) * items.length)];
  const buttons = ['Toggle sidebar', 'Statistics', 'Settings', 'Toggle auto-hide UI', 'Toggle theme', 'Close sidebar', 'Book options'];
  const pageKeys: KeyName[] = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'];
  const escape = '\uE00C';
  const actions: (() => Promise<unknown>)[] = [
    () => pressKey(app.driver, pick(pageKeys)),
    () => clickAt(app.driver, random(state) * 600, random(state) * 760),
    () => app.driver.execute('document.querySelector(`[aria-label="${arguments[0]}"]`)?.click()', [pick(buttons)]),
    () => app.driver.execute(`const items = [...document.querySelectorAll('.sidebar li, .sidebar [role="button"], dialog button, .modal button')];
                              items[Math.floor(arguments[0] * items.length)]?.click()`, [random(state)]),
    () => performActions(app.driver, [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: escape }, { type: 'keyUp', value: escape }] }]),
    () => performActions(app.driver, [{ type: 'wheel', id: 'wheel', actions: [
      { type: 'scroll', x: Math.round(random(state) * 600), y: Math.round(60 + random(state) * 700), deltaX: 0, deltaY: random(state) < 0.5 ? -120 : 120, origin: 'viewport' }] }]),
    () => readFileFromPage(app.driver, pick([...books, '/etc/passwd', `${user.home}/missing.epub`, user.home, 'file:///%2e%2e/x', ''])),
    () => invoke(app.driver, pick(['store.get', 'store.set', 'store.save', 'store.keys', 'fs.listDir', 'store.delete']), {
      path: 'app-store.json', key: pick(['theme', 'soak', 'readerSettings']), value: random(state) }),
  ];

  const end = Date.now() + minutes * 60_000;
  let done = 0;
  while (Date.now() < end) {
    await pick(actions)().catch((error: Error) => {
      // The page refusing an input is fine; a lost session means the window died.
      if (/invalid session id|ECONNREFUSED/.test(error.message)) throw error;
    });
    done += 1;
    if (done % 200 === 0) {
      expect(existsSync(join(app.runDir, 'exit-code')), 'the host ended').toBe(false);
      expect(app.stderr()).not.toMatch(faults);
    }
  }
  console.log(`soak: ${done} actions in ${minutes} minutes, seed ${seed}`);
  expect(app.stderr()).not.toMatch(faults);
  expect(await quitApp(app)).toBe(0);
  expect(app.stderr()).not.toMatch(faults);
}, (minutes + 2) * 60_000);
