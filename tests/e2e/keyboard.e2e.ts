// Keyboard use and the frame in the real window: a keyboard-only walk through the library,
// the chapters and the three dialogs, and the fixed bars measured against the reader's text.
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { performActions } from './harness/actions';
import { launchApp, makeUserHome, quitApp, removeFolder, saveScreenshot, type RunningApp } from './harness/app';
import { clickOn, freshScreenshot, settled, waitForText, waitForValue } from './harness/page';
import { elementWithText, launchWithTitle, openSidebar, userWithBook } from './harness/reader';
import { readStore, seedStore } from './harness/store';
import type { WebDriver } from './harness/webdriver';
import { findWindow } from './harness/x11';

const lighthouse = { file: resolve(__dirname, '../fixtures/epub/lighthouse.epub'), title: 'The Lighthouse Keeper' };
const outlinePdf = { file: resolve(__dirname, '../fixtures/pdf/outline.pdf'), title: 'Outline Sample' };

let app: RunningApp | undefined;
const homes: string[] = [];

afterEach(async () => {
  if (app) await quitApp(app).catch(() => app?.stop());
  app = undefined;
  for (const dir of homes.splice(0)) removeFolder(dir);
});

// WebDriver's code points for the keys of the walk.
const keyCodes = {
  Tab: '\uE004',
  Shift: '\uE008',
  Enter: '\uE007',
  Escape: '\uE00C',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
} as const;
type Key = keyof typeof keyCodes;

function press(driver: WebDriver, key: Key, shift = false): Promise<void> {
  const down = (value: string) => ({ type: 'keyDown', value });
  const up = (value: string) => ({ type: 'keyUp', value });
  const actions = shift
    ? [down(keyCodes.Shift), down(keyCodes[key]), up(keyCodes[key]), up(keyCodes.Shift)]
    : [down(keyCodes[key]), up(keyCodes[key])];
  return performActions(driver, [{ type: 'key', id: 'keyboard', actions }]);
}

interface Focus {
  name: string;
  /** Why a user could not see the focused control, or null when it is in plain view with its ring. */
  hidden: string | null;
  inDialog: string | null;
}

// The focused control, named by its label or text, and whether it is in plain view: inside the
// window, not inert, not invisible and not covered by anything (the point at its centre hits it).
const focusScript = `
  const el = document.activeElement;
  if (!el || el === document.body) return { name: '(body)', hidden: 'nothing has the focus', inDialog: null };
  const name = el.getAttribute('aria-label') || el.textContent.trim();
  const box = el.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  let hidden = null;
  if (box.width === 0 || box.height === 0) hidden = 'no size';
  else if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) hidden = 'outside the window';
  else if (el.closest('[inert]')) hidden = 'inert';
  else if (getComputedStyle(el).visibility !== 'visible' || Number(getComputedStyle(el).opacity) === 0) hidden = 'invisible';
  else if (!el.matches(':focus-visible') || getComputedStyle(el).outlineStyle === 'none') hidden = 'no focus ring';
  else {
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(el === hit || el.contains(hit))) hidden = 'covered by ' + (hit ? hit.className || hit.tagName : 'nothing');
  }
  const dialog = el.closest('[role="dialog"]');
  return { name, hidden, inDialog: dialog ? dialog.querySelector('h2').textContent : null };`;

async function focus(driver: WebDriver): Promise<Focus> {
  await settled(driver);
  return driver.execute<Focus>(focusScript);
}

/** Presses Tab (or Shift+Tab) until `name` has the focus; every stop on the way must be in plain view. */
async function tabTo(driver: WebDriver, name: string, stops: string[], shift = false): Promise<void> {
  for (let i = 0; i < 30; i++) {
    await press(driver, 'Tab', shift);
    const now = await focus(driver);
    stops.push(now.name);
    expect(now.hidden, `Tab stop ${JSON.stringify(now.name)}`).toBeNull();
    if (now.name === name) return;
  }
  throw new Error(`Tab never reached ${name}; stops: ${JSON.stringify(stops)}`);
}

async function expectFocus(driver: WebDriver, name: string, inDialog: string | null = null): Promise<void> {
  const now = await focus(driver);
  expect(now).toEqual({ name, hidden: null, inDialog });
}

const dialogTitle = 'return document.querySelector(\'[role="dialog"] h2\')?.textContent ?? null';

/** In an open dialog, Tab cycles through its own controls only; Escape closes it and the focus goes back. */
async function escapeDialog(driver: WebDriver, title: string, opener: string): Promise<void> {
  await waitForValue(driver, dialogTitle, title, `the "${title}" dialog`);
  for (let i = 0; i < 6; i++) {
    await press(driver, 'Tab');
    const now = await focus(driver);
    expect(now.hidden, now.name).toBeNull();
    expect(now.inDialog, now.name).toBe(title);
  }
  await press(driver, 'Escape');
  await waitForValue(driver, dialogTitle, null, `the "${title}" dialog to close`);
  await expectFocus(driver, opener);
}

describe('keyboard', () => {
  it('walks from the library to a chapter and through every dialog without the mouse', async () => {
    const user = makeUserHome();
    homes.push(user.home);
    const path = join(user.documents, 'lighthouse.epub');
    copyFileSync(lighthouse.file, path);
    seedStore(user, { recentFiles: [path] });
    app = await launchApp(user);
    const { driver } = app;
    const stops: string[] = [];
    // The window has the keyboard focus, as a user's window has: focus rings show.
    execFileSync('xdotool', ['windowfocus', '--sync', findWindow('Lumetra E-Book Reader')]);

    // The library entry opens the book; its chapters take over the sidebar and the focus.
    await tabTo(driver, 'lighthouse.epub', stops);
    await press(driver, 'Enter');
    await waitForText(driver, '.toolbar-title', lighthouse.title, 20000);
    await waitForValue(driver, "return document.querySelector('.sidebar-tab.active').textContent", 'Chapters', 'the Chapters tab');
    await expectFocus(driver, 'Chapters');

    await tabTo(driver, 'The Relief', stops);
    await press(driver, 'Enter');
    await waitForValue(driver, "return document.querySelector('.chapter-item.current')?.textContent ?? null", 'The Relief', 'the chapter');
    saveScreenshot('keyboard-chapter', await freshScreenshot(driver));

    // Statistics: opening it closes the sidebar, which leaves the Tab order.
    await tabTo(driver, 'Statistics', stops);
    await press(driver, 'Enter');
    await waitForValue(driver, "return document.querySelector('aside.sidebar').hasAttribute('inert')", true, 'an inert sidebar');
    saveScreenshot('keyboard-statistics', await freshScreenshot(driver));
    await escapeDialog(driver, 'Statistics', 'Statistics');

    // Settings: the arrows typed in it never turn the page behind it, and Escape stores nothing.
    await tabTo(driver, 'Settings', stops);
    await press(driver, 'Enter');
    await waitForValue(driver, dialogTitle, 'Reader Settings', 'the settings dialog');
    await expectFocus(driver, 'Close settings', 'Reader Settings');
    const position = () => driver.execute<string | null>("return document.querySelector('.nav-page-info')?.textContent ?? null");
    await new Promise((r) => setTimeout(r, 500));
    const before = await position();
    for (let i = 0; i < 3; i++) await press(driver, 'ArrowRight'); // on the close button: nothing of its own
    await new Promise((r) => setTimeout(r, 1000));
    expect(await position()).toBe(before);
    await escapeDialog(driver, 'Reader Settings', 'Settings');
    expect(readStore(user).readerSettings).toBeUndefined();

    // The removal confirmation, from the book menu of the library entry.
    await tabTo(driver, 'Toggle sidebar', stops, true);
    await press(driver, 'Enter');
    await expectFocus(driver, 'Chapters');
    await press(driver, 'ArrowLeft');
    await expectFocus(driver, 'Library');
    await tabTo(driver, 'Book options', stops);
    await press(driver, 'Enter');
    await expectFocus(driver, 'Mark as read');
    expect(await driver.execute("return document.querySelector('.recent-item-menu-btn').getAttribute('aria-expanded')")).toBe('true');
    await press(driver, 'Escape');
    await expectFocus(driver, 'Book options');
    await press(driver, 'Enter');
    await tabTo(driver, 'Remove from list', stops);
    await press(driver, 'Enter');
    await waitForValue(driver, dialogTitle, 'Remove from list', 'the confirmation');
    await expectFocus(driver, 'Cancel', 'Remove from list');
    await escapeDialog(driver, 'Remove from list', 'Book options');
    expect(readStore(user).recentFiles).toEqual([path]);
    saveScreenshot('keyboard-end', await freshScreenshot(driver));
  }, 120_000);
});

describe('covered controls', () => {
  it('keeps a control that the open sidebar covers out of the Tab order once it becomes enabled', async () => {
    const { user } = userWithBook('outline.pdf', outlinePdf.file);
    homes.push(user.home);
    app = await launchWithTitle(user, outlinePdf.title);
    const { driver } = app;
    execFileSync('xdotool', ['windowfocus', '--sync', findWindow('Lumetra E-Book Reader')]);
    const prevState = `
      const prev = [...document.querySelectorAll('.reader-nav-bar button')].find((b) => b.textContent.includes('Prev'));
      const aside = document.querySelector('aside.sidebar').getBoundingClientRect();
      const box = prev.getBoundingClientRect();
      return { disabled: prev.disabled, covered: box.left < aside.right && box.right > aside.left, tabIndex: prev.tabIndex };`;
    await waitForValue(driver, "return document.querySelector('.nav-page-info')?.textContent ?? null", 'Page 1 of 12 · 8%', 'the first page');
    await openSidebar(app);
    // The chapter jump enables "◀ Prev", which lies under the open chapter panel.
    await driver.click(await elementWithText(app, '.chapter-item', 'Chapter 2'));
    await waitForValue(driver, "return document.querySelector('.nav-page-info')?.textContent ?? null", 'Page 6 of 12 · 50%', 'page 6');
    await waitForValue(driver, prevState, { disabled: false, covered: true, tabIndex: -1 }, 'a covered Prev out of the Tab order');
    saveScreenshot('keyboard-covered-prev', await freshScreenshot(driver));
    // Round the whole Tab order: every stop is in plain view, and Prev is none of them.
    const stops: string[] = [];
    for (let i = 0; i < 40; i++) {
      await press(driver, 'Tab');
      const now = await focus(driver);
      expect(now.hidden, `Tab stop ${JSON.stringify(now.name)}`).toBeNull();
      if (stops.length > 2 && now.name === stops[0]) break;
      stops.push(now.name);
    }
    expect(stops).toContain('Next ▶');
    expect(stops).not.toContain('◀ Prev');
    // Closed, the sidebar covers nothing: Prev takes Tab again.
    await clickOn(driver, '.sidebar-close-btn');
    await waitForValue(driver, prevState, { disabled: false, covered: false, tabIndex: 0 }, 'Prev back in the Tab order');
  }, 60_000);
});

interface Frame {
  toolbarBottom: number;
  navBarTop: number;
  textTop: number;
  textBottom: number;
  windowHeight: number;
  toolbarButtons: [number, number][];
  navButtons: [number, number][];
}

// The toolbar's and the navigation bar's edges against the box of the book's page.
const frameScript = `
  const bar = (selector) => [...document.querySelectorAll(selector + ' button')].map((b) => b.getBoundingClientRect());
  const page = document.querySelector('.reader-main iframe').getBoundingClientRect();
  return {
    toolbarBottom: document.querySelector('.toolbar').getBoundingClientRect().bottom,
    navBarTop: document.querySelector('.reader-nav-bar').getBoundingClientRect().top,
    textTop: page.top,
    textBottom: page.bottom,
    windowHeight: innerHeight,
    toolbarButtons: bar('.toolbar').map((b) => [b.top, b.bottom]),
    navButtons: bar('.reader-nav-bar').map((b) => [b.top, b.bottom]),
  };`;

describe('frame', () => {
  it('never lets the toolbar or the navigation bar cover the book, in either theme', async () => {
    const { user } = userWithBook('lighthouse.epub', lighthouse.file);
    homes.push(user.home);
    app = await launchWithTitle(user, lighthouse.title);
    const { driver } = app;
    await waitForValue(driver, "return document.querySelector('.reader-main iframe') !== null", true, 'the book page');
    for (const theme of ['light', 'dark']) {
      await waitForValue(driver, 'return document.documentElement.getAttribute("data-theme")', theme, `the ${theme} theme`);
      await settled(driver);
      const frame = await driver.execute<Frame>(frameScript);
      saveScreenshot(`frame-${theme}`, await freshScreenshot(driver));
      expect(frame.textTop, theme).toBeGreaterThanOrEqual(frame.toolbarBottom);
      expect(frame.textBottom, theme).toBeLessThanOrEqual(frame.navBarTop);
      // The bars hold their buttons whole: the heights leave nothing sticking out.
      for (const [top, bottom] of frame.toolbarButtons) expect([top >= 0, bottom <= frame.toolbarBottom], theme).toEqual([true, true]);
      for (const [top, bottom] of frame.navButtons) expect([top >= frame.navBarTop, bottom <= frame.windowHeight], theme).toEqual([true, true]);
      if (theme === 'light') await clickOn(driver, '[aria-label="Toggle theme"]');
    }
  }, 60_000);
});
