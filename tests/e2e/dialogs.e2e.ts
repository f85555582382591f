// The reader settings and statistics dialogs in the real app: opened from the
// toolbar, saved to the store file, applied to the open book, and the figures
// of a seeded store.
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { launchApp, makeUserHome, saveScreenshot, waitFor, type RunningApp, type UserHome } from './harness/app';
import { clickAt } from './harness/actions';
import type { WebDriver } from './harness/webdriver';

const fixtures = resolve(__dirname, '../fixtures');
const elementKey = 'element-6066-11e4-a52e-4f735466cecf';
const timeout = 15000;

let app: RunningApp | undefined;
const homes: string[] = [];

afterEach(async () => {
  if (app) {
    await app.stop();
    // The ended session closes the app; wait for it, so nothing writes into the home while it goes.
    await app.exitCode(10000).catch(() => undefined);
  }
  app = undefined;
  for (const dir of homes.splice(0)) rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
});

// A fresh user with fixture books copied into Documents.
function newUser(books: Record<string, string> = {}): UserHome {
  const user = makeUserHome();
  homes.push(user.home);
  for (const [name, fixture] of Object.entries(books)) copyFileSync(join(fixtures, fixture), join(user.documents, name));
  return user;
}

// The store file as the app finds it at start-up.
function seedStore(user: UserHome, store: Record<string, unknown>): void {
  mkdirSync(dirname(user.storeFile), { recursive: true });
  writeFileSync(user.storeFile, JSON.stringify(store, null, 2));
}

function storedKey(user: UserHome, key: string): unknown {
  if (!existsSync(user.storeFile)) return undefined;
  return (JSON.parse(readFileSync(user.storeFile, 'utf8')) as Record<string, unknown>)[key];
}

async function element(driver: WebDriver, selector: string): Promise<string> {
  let id = '';
  await waitFor(
    async () => {
      const found = (await driver.command('POST', '/element', { using: 'css selector', value: selector })) as Record<string, string>;
      id = found[elementKey];
      return typeof id === 'string';
    },
    timeout,
    selector,
  );
  return id;
}

async function click(driver: WebDriver, selector: string): Promise<void> {
  await driver.command('POST', `/element/${await element(driver, selector)}/click`, {});
}

async function typeInto(driver: WebDriver, selector: string, text: string): Promise<void> {
  await driver.command('POST', `/element/${await element(driver, selector)}/value`, { text });
}

// A select's option is chosen by clicking it, as a user would in the open list.
const chooseOption = (driver: WebDriver, select: string, value: string) =>
  click(driver, `${select} option[value='${value}']`);

// A colour picker opens a native chooser; its answer is what the page sees as an input event.
async function pickColour(driver: WebDriver, selector: string, colour: string): Promise<void> {
  await element(driver, selector);
  await driver.execute(
    `const input = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    [selector, colour],
  );
}

const query = <T>(driver: WebDriver, script: string, args: unknown[] = []) => driver.execute<T>(script, args);

async function waitForValue<T>(driver: WebDriver, script: string, expected: T, what: string, args: unknown[] = []) {
  let last: unknown;
  await waitFor(
    async () => {
      last = await query<T>(driver, script, args);
      return JSON.stringify(last) === JSON.stringify(expected);
    },
    timeout,
    what,
  ).catch((error: Error) => {
    throw new Error(`${error.message}: last saw ${JSON.stringify(last)}`);
  });
}

const dialogTitle = 'return document.querySelector("[role=dialog] h2")?.textContent ?? null';
const settingsShown = `return ['settings-bg', 'settings-fc', 'settings-font', 'settings-fontsize', 'settings-lineheight']
  .map((id) => document.getElementById(id)?.value ?? null)
  .concat([document.querySelector('input[title="Custom color"]')?.value ?? null]);`;
const pageBackground = 'return getComputedStyle(document.querySelector(".reader-main canvas").parentElement).backgroundColor';

async function screenshotBoth(driver: WebDriver, name: string, open: () => Promise<void>, close: () => Promise<void>) {
  for (const theme of ['light', 'dark']) {
    if ((await query(driver, 'return document.documentElement.getAttribute("data-theme")')) !== theme) {
      await click(driver, 'button[aria-label="Toggle theme"]');
      await waitForValue(driver, 'return document.documentElement.getAttribute("data-theme")', theme, theme);
    }
    await open();
    // Two frames, so the screenshot shows the dialog as painted.
    await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
    saveScreenshot(`${name}-${theme}`, await driver.screenshot());
    await close();
  }
}

describe('reader settings dialog', () => {
  it('saves the chosen values to the store file, applies them to the open book and shows them again', async () => {
    const user = newUser({ 'plain.pdf': 'pdf/plain.pdf' });
    const book = join(user.documents, 'plain.pdf');
    seedStore(user, { lastOpenedBook: book, recentFiles: [book] });
    app = await launchApp(user);
    const { driver } = app;
    await element(driver, '.reader-nav-bar');
    expect(await query(driver, pageBackground)).toBe('rgb(245, 245, 240)');

    await click(driver, 'button[aria-label="Settings"]');
    await waitForValue(driver, dialogTitle, 'Reader Settings', 'the settings dialog');
    await waitForValue(driver, settingsShown, ['', null, '', '100', '0', null], 'the defaults');

    await chooseOption(driver, '#settings-bg', '#f0e6d2');
    await chooseOption(driver, '#settings-font', 'Georgia, serif');
    // Each step of the field's spin buttons or arrow keys is one percent.
    await typeInto(driver, '#settings-fontsize', '\uE013'.repeat(10));
    await chooseOption(driver, '#settings-lineheight', '2');
    await waitForValue(driver, settingsShown, ['#f0e6d2', null, 'Georgia, serif', '110', '2', null], 'the chosen values');
    await click(driver, '.settings-btn.primary');

    await waitForValue(driver, dialogTitle, null, 'the dialog to close');
    const saved = { backgroundColor: '#f0e6d2', fontFamily: 'Georgia, serif', fontSize: 110, lineHeight: 2 };
    expect(storedKey(user, 'readerSettings')).toEqual(saved);
    await waitForValue(driver, pageBackground, 'rgb(240, 230, 210)', 'the sepia page');

    await click(driver, 'button[aria-label="Settings"]');
    await waitForValue(driver, settingsShown, ['#f0e6d2', null, 'Georgia, serif', '110', '2', null], 'the saved values');

    // A custom background with a custom font colour; Cancel first changes nothing.
    await chooseOption(driver, '#settings-bg', '__custom__');
    await waitForValue(driver, settingsShown, ['__custom__', '', 'Georgia, serif', '110', '2', '#f0e6d2'], 'custom mode');
    await click(driver, '.settings-btn.secondary');
    await waitForValue(driver, dialogTitle, null, 'the dialog to close');
    expect(storedKey(user, 'readerSettings')).toEqual(saved);

    await click(driver, 'button[aria-label="Settings"]');
    await waitForValue(driver, settingsShown, ['#f0e6d2', null, 'Georgia, serif', '110', '2', null], 'the saved values');
    await chooseOption(driver, '#settings-bg', '__custom__');
    await pickColour(driver, 'input[title="Custom color"]', '#203040');
    await chooseOption(driver, '#settings-fc', '__custom__');
    await pickColour(driver, 'input[title="Custom font color"]', '#e0d0c0');
    await chooseOption(driver, '#settings-lineheight', '0');
    // Save only once the dialog shows every choice, as a user would see them before pressing it.
    await waitForValue(driver, settingsShown, ['__custom__', '__custom__', 'Georgia, serif', '110', '0', '#203040'], 'the custom values');
    await click(driver, '.settings-btn.primary');
    await waitForValue(driver, dialogTitle, null, 'the dialog to close');
    expect(storedKey(user, 'readerSettings')).toEqual({
      backgroundColor: '#203040',
      fontColor: '#e0d0c0',
      fontFamily: 'Georgia, serif',
      fontSize: 110,
    });
    await waitForValue(driver, pageBackground, 'rgb(32, 48, 64)', 'the custom page');

    await screenshotBoth(
      driver,
      'settings-dialog',
      async () => {
        await click(driver, 'button[aria-label="Settings"]');
        await waitForValue(driver, settingsShown, ['__custom__', '__custom__', 'Georgia, serif', '110', '0', '#203040'], 'custom values');
      },
      () => click(driver, 'button[aria-label="Close settings"]'),
    );
  });
});

describe('statistics dialog', () => {
  const day = 24 * 60 * 60 * 1000;
  const utcDate = (daysBack: number) => new Date(Date.now() - daysBack * day).toISOString().slice(0, 10);

  it('shows the period totals, the library counts and the book sizes of the stored state', async () => {
    const user = newUser();
    const path = (name: string) => join(user.documents, name);
    seedStore(user, {
      dailyStats: {
        [utcDate(-1)]: { percentagePoints: 50, pages: 500 }, // after today
        [utcDate(0)]: { percentagePoints: 12.5, pages: 30 },
        [utcDate(3)]: { percentagePoints: 5, pages: 10 },
        [utcDate(20)]: { percentagePoints: 1.4, pages: 2 },
        [utcDate(200)]: { percentagePoints: 20, pages: 100 },
        [utcDate(400)]: { percentagePoints: 99, pages: 999 },
      },
      recentFiles: [path('atlas.pdf'), path('notes.pdf'), path('novel.epub')],
      bookMeta: {
        [path('atlas.pdf')]: { title: 'Atlas', totalPages: 300, percentage: 100 },
        [path('notes.pdf')]: { totalPages: 40, percentage: 99 },
        [path('novel.epub')]: { title: 'Novel', percentage: 50 },
        [path('removed.pdf')]: { title: 'Removed', totalPages: 5000, percentage: 100 },
      },
    });
    app = await launchApp(user);
    const { driver } = app;

    await click(driver, 'button[aria-label="Statistics"]');
    await waitForValue(driver, dialogTitle, 'Statistics', 'the statistics dialog');
    const cards = `return [...document.querySelectorAll('.stat-card')].map((card) =>
      [...card.children].map((part) => part.textContent).join(' | '))`;
    const rows = `return [...document.querySelectorAll('.stats-row')].map((row) =>
      [...row.children].map((part) => part.getAttribute('title') ?? part.textContent))`;
    await waitForValue(
      driver,
      cards,
      [
        'Today | 30 | 13% progress',
        'This week | 40 | 18% progress',
        'This month | 42 | 19% progress',
        'This year | 142 | 39% progress',
        'In library | 3',
        'Finished | 2',
      ],
      'the figures',
    );
    await waitForValue(
      driver,
      rows,
      [
        ['Largest', path('atlas.pdf'), '300 pages'],
        ['Smallest', path('notes.pdf'), '40 pages'],
      ],
      'the book sizes',
    );
    expect(await query(driver, 'return [...document.querySelectorAll(".stats-row-value")].map((e) => e.textContent)')).toEqual([
      'Atlas',
      'notes.pdf',
    ]);

    // The backdrop closes it; the dialog writes nothing.
    const before = readFileSync(user.storeFile, 'utf8');
    // A press and release on the backdrop's corner, as a user clicks it.
    await clickAt(driver, 5, 795);
    await waitForValue(driver, dialogTitle, null, 'the dialog to close');
    expect(readFileSync(user.storeFile, 'utf8')).toBe(before);

    await screenshotBoth(
      driver,
      'statistics-dialog',
      async () => {
        await click(driver, 'button[aria-label="Statistics"]');
        await waitForValue(driver, 'return document.querySelectorAll(".stats-row").length', 2, 'the rows');
      },
      () => click(driver, 'button[aria-label="Close statistics"]'),
    );
  });
});
