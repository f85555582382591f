// What switching books leaves behind: ten books of the three formats opened one after another
// from the library, four times round, in one window. After each open the page is given time to
// settle and the whole tree's memory is read; a round's line gives the mean of its opens.
import { appendFileSync, copyFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { afterAll, it } from 'vitest';
import { launchApp, makeUserHome, type RunningApp } from '../../tests/e2e/harness/app';
import { groupMemoryMiB } from '../../tests/e2e/harness/memory';
import { clickOn, waitForValue } from '../../tests/e2e/harness/page';
import { openSidebar, sidebarOpen } from '../../tests/e2e/harness/reader';
import { seedStore } from '../../tests/e2e/harness/store';

const ROUNDS = 4;
/** After a book's title shows: time for its first page, its background work and a collection. */
const settleMs = 4_000;
const fixtures = resolve(__dirname, '../../tests/fixtures');
const productName = 'Lumetra E-Book Reader';

function books(benchBooks: string): string[] {
  return [
    join(benchBooks, 'bible.epub'),
    join(fixtures, 'pdf/long.pdf'),
    join(benchBooks, 'images.mobi'),
    join(fixtures, 'epub/lighthouse.epub'),
    join(benchBooks, 'manual.pdf'),
    join(fixtures, 'mobi/kf8.mobi'),
    join(fixtures, 'epub/garden.epub'),
    join(fixtures, 'pdf/outline.pdf'),
    join(fixtures, 'mobi/old-palmdoc.mobi'),
    join(fixtures, 'epub/rtl.epub'),
  ];
}

let app: RunningApp | undefined;
afterAll(async () => {
  await app?.stop();
});

const titleScript = "return document.querySelector('.toolbar-title')?.textContent ?? null";

async function open(running: RunningApp, path: string): Promise<number> {
  if (!(await sidebarOpen(running))) await openSidebar(running);
  await clickOn(running.driver, '.sidebar-tab:first-child');
  const began = Date.now();
  await clickOn(running.driver, `.recent-item[title="${path}"]`);
  // The title goes back to the product's name on the click and shows the book's once read.
  const end = Date.now() + 60_000;
  for (;;) {
    const title = await running.driver.execute<string | null>(titleScript);
    if (title && title !== productName) break;
    if (Date.now() > end) throw new Error(`${basename(path)}: no title within 60 s`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return Date.now() - began;
}

it('switching books', async () => {
  const user = makeUserHome();
  const paths = books(process.env.LUMETRA_BENCH_BOOKS!).map((book) => {
    const path = join(user.documents, basename(book));
    copyFileSync(book, path);
    return path;
  });
  seedStore(user, { recentFiles: paths });
  app = await launchApp(user);
  await waitForValue(app.driver, "return document.querySelectorAll('.recent-item').length", paths.length, 'the library');
  const lines: string[] = [];
  for (let round = 1; round <= ROUNDS; round++) {
    const pss: number[] = [];
    const anon: number[] = [];
    let slowest = 0;
    for (const path of paths) {
      slowest = Math.max(slowest, await open(app, path));
      await new Promise((r) => setTimeout(r, settleMs));
      const memory = groupMemoryMiB(app);
      pss.push(memory.pss);
      anon.push(memory.anon);
    }
    const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;
    lines.push(
      `switching books round ${round}: ${mean(pss).toFixed(0)} MiB tree, ${mean(anon).toFixed(0)} MiB anonymous ` +
        `(mean after each of ${paths.length} opens; last open ${pss.at(-1)!.toFixed(0)} MiB; slowest title ${slowest} ms)`,
    );
  }
  appendFileSync(process.env.LUMETRA_BENCH_RESULT!, lines.join('\n') + '\n');
});
