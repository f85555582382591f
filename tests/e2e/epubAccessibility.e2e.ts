// What assistive technology is told of an EPUB section in the real window: the frame's role and
// name (the book's title and the section's), and the language and direction the engine gives
// the section's text, for books that give their language only as xml:lang or in the package.
import { join, resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { saveScreenshot, type RunningApp } from './harness/app';
import { settled } from './harness/page';
import { launchWithTitle, userWithBook, waitForProgress } from './harness/reader';

const fixtures = resolve(__dirname, '../fixtures/epub');

let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

interface Told {
  role: string | null;
  name: string | null;
  /** The languages the engine matches the section's first paragraph with (`:lang()`). */
  language: string[];
  rightToLeft: boolean;
}

/** The frame's computed role and label as WebDriver reports them, or its attributes where it does not. */
async function frameAccessibility(running: RunningApp): Promise<Pick<Told, 'role' | 'name'>> {
  const frame = await running.driver.findElement('.reader-main iframe');
  const ask = async (what: string) => {
    try {
      return (await running.driver.command('GET', `/element/${frame}/${what}`)) as string;
    } catch (error) {
      return { unanswered: String(error) };
    }
  };
  const role = await ask('computedrole');
  const name = await ask('computedlabel');
  console.log('WebDriver computed role and label', JSON.stringify({ role, name }));
  return {
    role: typeof role === 'string' ? role : await running.driver.attribute(frame, 'role'),
    name: typeof name === 'string' ? name : await running.driver.attribute(frame, 'aria-label'),
  };
}

function sectionLanguage(running: RunningApp, candidates: string[]): Promise<Pick<Told, 'language' | 'rightToLeft'>> {
  return running.driver.execute(
    `const doc = document.querySelector('.reader-main iframe').contentDocument;
     const p = doc.querySelector('p');
     return { language: arguments[0].filter((tag) => p.matches(':lang(' + tag + ')')), rightToLeft: p.matches(':dir(rtl)') };`,
    [candidates],
  );
}

describe('EPUB section accessibility', () => {
  it.each([
    {
      book: 'rtl-handbook.epub',
      title: 'دليل المنارة',
      place: 'epubcfi(/6/6!/4/2[chapter-2]/2/1:0)',
      told: { role: 'group', name: 'دليل المنارة — الفصل 2', language: ['ar'], rightToLeft: true },
    },
    {
      book: 'lighthouse.epub',
      title: 'The Lighthouse Keeper',
      place: 'epubcfi(/6/4!/4/2/1:0)',
      told: { role: 'group', name: 'The Lighthouse Keeper — The Arrival', language: ['en'], rightToLeft: false },
    },
  ])('$book: the frame is named by book and section, its text has the book language', async ({ book, title, place, told }) => {
    const { user } = userWithBook(book, join(fixtures, book), (path) => ({ positions: { [path]: place } }));
    app = await launchWithTitle(user, title);
    await waitForProgress(app, /\d+ \/ \d+/);
    await settled(app.driver);
    saveScreenshot(`epub-accessibility-${book}`, await app.driver.screenshot());
    const seen = { ...(await frameAccessibility(app)), ...(await sectionLanguage(app, ['ar', 'en', 'fr'])) };
    expect(seen).toEqual(told);
  }, 60000);
});
