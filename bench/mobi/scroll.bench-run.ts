// Times the MOBI view's scroll listener per event on the big bench book once every section is
// in: the column is set to offsets across the book, and after each change one scroll event is
// dispatched synchronously, so that the listener's layout reads count. The page's clock has a
// step of 1 ms, so each sample times a group of events at different offsets and gives their
// mean; a frame passes between groups, as between real scroll events. The worst single event
// is timed on that clock too.
import { appendFileSync, readFileSync, statSync } from 'node:fs';
import { afterAll, it } from 'vitest';
import { launchApp, waitFor, type RunningApp } from '../../tests/e2e/harness/app';
import { userWithBook } from '../../tests/e2e/harness/reader';

const GROUPS = 200;
const GROUP = 20;
let app: RunningApp | undefined;

afterAll(async () => {
  await app?.stop();
});

interface Timings {
  means: number[];
  worst: number;
  resolution: number;
  sections: number;
}

// Started by one script and read by later ones: it runs longer than one script may.
const startTimings = `
  const [groups, group] = arguments;
  const column = document.querySelector('.reader-main .reader-content');
  const sections = column.firstElementChild.shadowRoot.querySelectorAll("[id^='chapter-']").length;
  let resolution = Infinity;
  for (let k = 0, last = performance.now(); k < 1e6 && resolution === Infinity; k++) {
    const now = performance.now();
    if (now > last) resolution = now - last;
  }
  const range = column.scrollHeight - column.clientHeight;
  const means = [];
  let worst = 0;
  let seed = 1;
  const step = () => {
    let total = 0;
    for (let k = 0; k < group; k++) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      column.scrollTop = (seed / 4294967296) * range;
      const began = performance.now();
      column.dispatchEvent(new Event('scroll'));
      const took = performance.now() - began;
      total += took;
      worst = Math.max(worst, took);
    }
    means.push(total / group);
    if (means.length < groups) requestAnimationFrame(step);
    else window.mobiScrollBench = { means, worst, resolution, sections };
  };
  requestAnimationFrame(step);`;

it('mobi scroll handling', async () => {
  const book = process.env.LUMETRA_BENCH_BOOK!;
  const { user, path } = userWithBook('images.mobi', book);
  app = await launchApp(user);
  const running = app;
  // The view saves its first place once every section is in and its listener is attached.
  await waitFor(
    async () => typeof JSON.parse(readFileSync(user.storeFile, 'utf8')).positions?.[path] === 'number',
    120_000,
    'the whole book in',
  );
  await running.driver.execute(startTimings, [GROUPS, GROUP]);
  let result: Timings | null = null;
  await waitFor(
    async () => (result = await running.driver.execute<Timings | null>('return window.mobiScrollBench ?? null')) !== null,
    300_000,
    'the scroll timings',
  );
  await running.stop();
  app = undefined;
  const { means, worst, resolution, sections } = result!;
  const sorted = [...means].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)]!;
  appendFileSync(
    process.env.LUMETRA_BENCH_RESULT!,
    `mobi scroll handling: median ${median.toFixed(3)} ms, worst ${sorted.at(-1)!.toFixed(3)} ms per event ` +
      `(means of ${GROUPS} groups of ${GROUP} offsets), worst single event ${worst.toFixed(0)} ms ` +
      `(clock step ${resolution.toFixed(3)} ms; ${sections} sections, ${(statSync(book).size / 1048576).toFixed(1)} MiB book)\n`,
  );
});
