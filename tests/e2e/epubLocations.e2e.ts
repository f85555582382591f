// Where an EPUB book's locations are read in the real app: in the locations worker, and on
// the page's thread, with a warning, only where no worker starts.
import { dirname, join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { workerFallbackWarning } from '../../ui/readers/epub/locations/generateLocations';
import { launchApp, type RunningApp } from './harness/app';
import { clickOn, waitForText } from './harness/page';
import { openSidebar, sidebarOpen, userWithBook, waitForProgress } from './harness/reader';

const book = { file: resolve(__dirname, '../fixtures/epub/lighthouse.epub'), title: 'The Lighthouse Keeper' };

let app: RunningApp | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

// Keeps what the page writes to the console's warnings; `breakWorkers` makes every worker fail to start.
const watchPage = `
  window.__warnings = [];
  const warn = console.warn;
  console.warn = (...args) => { window.__warnings.push(args.map(String).join(' ')); warn.apply(console, args); };
  if (arguments[0]) window.Worker = class { constructor() { throw new Error('no workers here'); } };`;

describe('the locations of an EPUB book', () => {
  it.each([
    { where: 'in the worker, without a warning', breakWorkers: false },
    { where: 'on the page with a warning, where no worker starts', breakWorkers: true },
  ])('are read $where', async ({ breakWorkers }) => {
    // Opened from the library once the page is watched, not at start-up.
    const { user, path } = userWithBook('book.epub', book.file, (stored) => ({ lastOpenedBook: null, recentFiles: [stored] }));
    app = await launchApp(user);
    await app.driver.execute(watchPage, [breakWorkers]);
    if (!(await sidebarOpen(app))) await openSidebar(app);
    await clickOn(app.driver, `.recent-item[title="${join(dirname(path), 'book.epub')}"]`);
    await waitForText(app.driver, '.toolbar-title', book.title);
    // The percentage comes once the locations are read.
    await waitForProgress(app, /^\d+ \/ \d+ · \d+%$/);
    const warnings = await app.driver.execute<string[]>('return window.__warnings');
    expect(warnings.filter((warning) => warning === workerFallbackWarning)).toEqual(breakWorkers ? [workerFallbackWarning] : []);
  });
});
