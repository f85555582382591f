// A big MOBI book reopened where it was left: its place is the first of it the reader sees, a
// move of the reader's own before the restore wins over it, the Chapters tab works while the
// rest goes in; and the column carries the book's language and direction.
import { afterEach, describe, expect, it } from 'vitest';
import { longNovelBook } from '../../ui/testing/mobiScaleBooks';
import { simpleBook } from '../../ui/testing/mobiBooks';
import { launchApp, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { pressKey } from './harness/actions';
import { clickOn } from './harness/page';
import { openSidebar, topLevelChapterCount, userWithBook } from './harness/reader';

const storedPlace = 60;

let app: RunningApp | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface Sample {
  /** Book text is drawn in the column. */
  shown: boolean;
  busy: boolean;
  scrollTop: number;
  clientHeight: number;
  percent: number;
}

const sample = `
  const column = document.querySelector('.reader-main .reader-content');
  const root = column?.firstElementChild?.shadowRoot;
  if (!column || !root) return null;
  const range = column.scrollHeight - column.clientHeight;
  return {
    shown: getComputedStyle(column).visibility !== 'hidden' && root.textContent.includes('Chapter'),
    busy: column.getAttribute('aria-busy') === 'true',
    scrollTop: column.scrollTop,
    clientHeight: column.clientHeight,
    percent: range > 0 ? (column.scrollTop / range) * 100 : 0,
  };`;

/** Samples the column until every section is in; gives every sample taken. */
async function samplesUntilIn(running: RunningApp, onFirstShown?: () => Promise<void>): Promise<Sample[]> {
  const samples: Sample[] = [];
  const start = Date.now();
  let seen = false;
  while (Date.now() - start < 60_000) {
    const now = await running.driver.execute<Sample | null>(sample);
    if (now) samples.push(now);
    if (now?.shown && !seen) {
      seen = true;
      await onFirstShown?.();
    }
    if (now && now.shown && !now.busy) return samples;
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
  throw new Error('the book was not all in within 60 s');
}

describe('a big MOBI book reopened at its place', () => {
  const book = longNovelBook(3 << 20);

  it('shows the place first and keeps it while the rest goes in; the chapters are there before the end', async () => {
    const { user, path } = userWithBook('novel.mobi', book, (at) => ({ positions: { [at]: storedPlace } }));
    app = await launchApp(user);
    const running = app;
    let chaptersWhileBusy: number | null = null;
    const samples = await samplesUntilIn(running, async () => {
      const now = await running.driver.execute<Sample>(sample);
      if (!now.busy) return;
      await openSidebar(running);
      await clickOn(running.driver, '#sidebar-tab-chapters');
      chaptersWhileBusy = await topLevelChapterCount(running);
    });
    saveScreenshot('mobi-place-restored', await running.driver.screenshot());
    const shown = samples.filter((s) => s.shown);
    const last = shown[shown.length - 1];
    console.log(
      `first shown at ${shown[0].scrollTop} px, ${shown[0].busy ? 'while busy' : 'all in'}; all in at ${last.scrollTop} px` +
        ` (${last.percent.toFixed(3)} %), ${samples.length} samples, chapters while busy: ${chaptersWhileBusy}`,
    );
    expect(last.percent).toBeCloseTo(storedPlace, 1);
    // From the first sample with text on, the place is in view: the first view is placed by the
    // sections' estimated heights (off by a few hundred pixels on a loaded machine), the exact
    // place once the last section is in.
    for (const s of shown) expect(Math.abs(s.scrollTop - last.scrollTop)).toBeLessThan(s.clientHeight);
    expect(shown[0].busy, 'the place shows before the whole book is in').toBe(true);
    expect(chaptersWhileBusy).toBeGreaterThan(100);
    void path;
  });

  it('lets a move of the reader made before the restore win over it', async () => {
    const { user } = userWithBook('novel.mobi', book, (at) => ({ positions: { [at]: storedPlace } }));
    app = await launchApp(user);
    const running = app;
    await waitFor(
      async () => (await running.driver.execute<Sample | null>(sample))?.busy === true,
      20_000,
      'the column to start taking the book',
    );
    await pressKey(running.driver, 'ArrowDown');
    const samples = await samplesUntilIn(running);
    const last = samples[samples.length - 1];
    // One press scrolls 85 % of the view from the start: far from the stored 60 %.
    expect(last.percent).toBeLessThan(5);
    expect(last.scrollTop).toBeGreaterThan(0);
  });
});

describe('the language and direction of a MOBI book', () => {
  const text = '<html><body><h1>Chapter 1</h1><p>نص الكتاب الأول.</p><mbp:pagebreak/><p>Second.</p></body></html>';

  it.each([
    [
      'the EXTH language and direction',
      simpleBook([text], {
        exth: [
          { type: 524, data: 'ar' },
          { type: 527, data: 'rtl' },
        ],
      }),
      'ar',
      'rtl',
    ],
    ['the header locale alone', simpleBook([text], { localeLanguage: 12, localeRegion: 0 }), 'fr', 'ltr'],
  ])('takes %s', async (_, bytes, lang, direction) => {
    const { user } = userWithBook('lang.mobi', bytes);
    app = await launchApp(user);
    const running = app;
    await waitFor(
      async () =>
        running.driver.execute<boolean>(
          `return !!document.querySelector('.reader-main .reader-content > div')?.shadowRoot?.querySelector('p');`,
        ),
      20_000,
      'the book text',
    );
    const seen = await running.driver.execute<{ lang: string | null; matches: boolean; direction: string }>(
      `const host = document.querySelector('.reader-main .reader-content > div');
       const p = host.shadowRoot.querySelector('p');
       return { lang: p.closest('.mobi-section').getAttribute('lang'), matches: p.matches(':lang(' + arguments[0] + ')'), direction: getComputedStyle(p).direction };`,
      [lang],
    );
    expect(seen).toEqual({ lang, matches: true, direction });
  });
});
