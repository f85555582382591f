// A MOBI book drawn as its own markup and style sheets say: a KF8 book's style sheets and its
// direction apply, and a MOBI 6 image stands above its caption. Measured on what is drawn.
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { launchWithTitle, userWithBook } from './harness/reader';

const fixture = (name: string) => resolve(__dirname, '../fixtures/mobi', name);
const root = "document.querySelector('.reader-main .reader-content > div').shadowRoot";

let app: RunningApp | undefined;
afterEach(async () => {
  await app?.stop();
  app = undefined;
});

async function open(name: string, title: string): Promise<RunningApp> {
  const { user } = userWithBook(name, fixture(name));
  app = await launchWithTitle(user, title);
  // The sections go in progressively after the title shows: wait until the text stops growing.
  const inserted = `const book = ${root}; return book ? [book.querySelectorAll('.mobi-section').length, book.textContent.length] : [0, 0];`;
  let last = '';
  await waitFor(
    async () => {
      const now = await app!.driver.execute<number[]>(inserted);
      const stable = now[0] > 0 && JSON.stringify(now) === last;
      last = JSON.stringify(now);
      if (!stable) await new Promise((r) => setTimeout(r, 300));
      return stable;
    },
    15000,
    'the book text in the column',
  );
  saveScreenshot(`mobi-styles-${name.replace(/\W+/g, '-')}`, await app.driver.screenshot());
  return app;
}

/** The box of the first element whose text holds `text`, and of the section it is in. */
const boxes = `
  const element = [...${root}.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]));
  const section = element.closest('.mobi-section');
  const range = document.createRange();
  const text = [...element.childNodes].find((n) => n.nodeType === 3 && n.textContent.trim());
  range.setStart(text, text.textContent.search(/\\S/));
  range.setEnd(text, text.textContent.search(/\\S/) + 1);
  const box = (r) => ({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
  const inner = section.getBoundingClientRect();
  return { element: box(element.getBoundingClientRect()), firstChar: box(range.getClientRects()[0]), section: box(inner),
    direction: getComputedStyle(element).direction };`;

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

describe('MOBI books drawn with their own styles', () => {
  it('centres a KF8 heading by its style sheet and puts the caption under its image', async () => {
    const running = await open('kf8-styles.mobi', 'Styled Keeper');
    const heading = await running.driver.execute<{ element: Box; firstChar: Box; section: Box }>(boxes, ['h1', 'A Centred Heading']);
    // The heading's text is centred in its block: as much room to its left as to the right of its last letter.
    const line = await running.driver.execute<Box>(`
      const h = [...${root}.querySelectorAll('h1')].find((e) => e.textContent.includes(arguments[0]));
      const r = document.createRange(); r.selectNodeContents(h); const b = r.getBoundingClientRect();
      return { left: b.left, right: b.right, top: b.top, bottom: b.bottom };`, ['A Centred Heading']);
    expect(Math.abs((line.left + line.right) / 2 - (heading.element.left + heading.element.right) / 2)).toBeLessThan(2);
    expect(line.left - heading.element.left).toBeGreaterThan(20);

    const figure = await running.driver.execute<{ image: Box; caption: Box }>(`
      const img = ${root}.querySelector('figure img'); const caption = ${root}.querySelector('figcaption');
      const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
      return { image: box(img), caption: box(caption) };`);
    expect(figure.image.bottom - figure.image.top).toBeGreaterThan(10);
    expect(figure.caption.top).toBeGreaterThanOrEqual(figure.image.bottom - 1);
  });

  it('runs a right-to-left KF8 book from the right', async () => {
    const running = await open('kf8-rtl.mobi', 'حارس المنارة');
    const paragraph = await running.driver.execute<{ element: Box; firstChar: Box; section: Box; direction: string }>(boxes, ['p', 'أضيء المصباح']);
    expect(paragraph.direction).toBe('rtl');
    // The first letter of the first line stands at the column's right edge.
    expect(Math.abs(paragraph.firstChar.right - paragraph.element.right)).toBeLessThan(2);
    expect(paragraph.element.right - paragraph.firstChar.right).toBeLessThan(paragraph.firstChar.left - paragraph.element.left);
  });

  it('puts a MOBI 6 image above its caption', async () => {
    const running = await open('old-palmdoc.mobi', 'The Lighthouse Keeper’s Log');
    const placed = await running.driver.execute<{ image: Box; caption: Box }>(`
      const img = ${root}.querySelector('img');
      const text = [...img.parentNode.childNodes].find((n) => n.nodeType === 3 && n.textContent.includes(arguments[0]));
      const r = document.createRange(); r.selectNodeContents(text);
      const box = (b) => ({ left: b.left, right: b.right, top: b.top, bottom: b.bottom });
      return { image: box(img.getBoundingClientRect()), caption: box(r.getClientRects()[0]) };`, ['The lighthouse in the storm']);
    expect(placed.caption.top).toBeGreaterThanOrEqual(placed.image.bottom - 1);
  });
});
