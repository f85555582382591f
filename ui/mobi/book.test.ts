import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { findPageBreaks, MobiBook, openMobiBook, type MobiChapter } from './book';
import { hostileMobiBooks, simpleBook } from '../testing/mobiBooks';

const jpeg = Uint8Array.of(0xff, 0xd8, 0xff, 0xe0);
const png = Uint8Array.of(0x89, 0x50, 0x4e, 0x47);
const mp4 = Uint8Array.of(0, 0, 0, 0x18, 0x66);

let urls: { type: string; size: number }[];
beforeEach(() => {
  urls = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    urls.push({ type: (blob as Blob).type, size: (blob as Blob).size });
    return `blob:test/${urls.length}`;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const bookOf = (text: string, resources: Uint8Array[] = [], o = {}) => openMobiBook(simpleBook([text], o, resources));

/** The sections that opening `bytes` shows first, as `MobiBook.open` hands them over. */
async function leadOf(bytes: Uint8Array, minBytes: number): Promise<MobiChapter[]> {
  let lead: readonly MobiChapter[] = [];
  await MobiBook.open(bytes, {
    minBytes,
    show: async (_, chapters) => {
      lead = chapters;
      return false;
    },
  });
  return [...lead];
}

describe('sections', () => {
  it('gives one section from after <body> to before </body> when there is no mark', async () => {
    const book = await bookOf('<html><head></head><body><p>Only</p></body></html>');
    expect(book.getSpine()).toEqual([{ id: '0', text: '<p>Only</p>', start: 0, size: 50 }]);
  });

  it('cuts at marks, which belong to no section', async () => {
    const text = '<html><body>one<mbp:pagebreak/>two<mbp:pagebreak />three</body></html>';
    const book = await bookOf(text);
    expect(book.getSpine()).toEqual([
      { id: '0', text: 'one', start: 0, end: 15, size: 15 },
      { id: '1', text: 'two', start: 15, end: 34, size: 3 },
      { id: '2', text: 'three', start: 34, size: 19 },
    ]);
  });

  it('gives an empty first section when the text begins with a mark', async () => {
    const book = await bookOf('<mbp:pagebreak/>rest');
    expect(book.getSpine()).toEqual([
      { id: '0', text: '', start: 0, end: 0, size: 0 },
      { id: '1', text: 'rest', start: 0, size: 4 },
    ]);
  });

  it.each([
    ['<mbp:pagebreak/>', true],
    ['<MBP:PAGEBREAK/>', true],
    ['< pagebreak>', true],
    ['<\xa0\t\npagebreak class="x">', true],
    ['<pagebreak id="p">', true],
    ['<mbp: pagebreak/>', false],
    ['<mbp:page-break/>', false],
    ['</mbp:pagebreak>', false],
    ['<mbp:pagebreak', false],
  ])('%j is a mark: %s', (mark, isMark) => {
    const bytes = Uint8Array.from(`a${mark}b`, (c) => c.charCodeAt(0));
    expect(findPageBreaks(bytes)).toEqual(isMark ? [[1, 1 + mark.length]] : []);
  });

  it('finds the marks that the pattern finds, in texts made of pieces of marks', () => {
    const pattern = /<[\t\n\v\f\r \xa0]*(?:mbp:)?pagebreak[^>]*>/gi;
    const pieces = [
      '<',
      '>',
      ' ',
      '\xa0',
      'mbp:',
      'MbP:',
      'pagebreak',
      'PageBreak',
      'page',
      'x',
      '/',
      '\u00c4',
      '<mbp:',
    ];
    let seed = 7;
    for (let run = 0; run < 300; run++) {
      let text = '';
      for (let k = 0; k < 12; k++) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        text += pieces[seed % pieces.length];
      }
      const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      const expected = [...text.matchAll(pattern)].map((m) => [m.index, m.index + m[0].length]);
      expect(findPageBreaks(bytes), JSON.stringify(text)).toEqual(expected);
    }
  });

  it('finds marks in linear time on a text of unclosed marks', () => {
    const bytes = new TextEncoder().encode('<pagebreak '.repeat(200_000));
    expect(findPageBreaks(bytes)).toEqual([]);
  });

  it('never splits a multi-byte character and keeps a body tag with attributes', async () => {
    const book = await bookOf('<body class="x">caf\u00e9<mbp:pagebreak/>\u201cq\u201d</body>');
    expect(book.getSpine().map((c) => c.text)).toEqual(['<body class="x">caf\u00e9', '\u201cq\u201d']);
  });

  it('decodes a windows-1252 book section by section', async () => {
    const bytes = Uint8Array.of(...new TextEncoder().encode('<body>'), 0x93, 0x41, 0x94);
    const book = await openMobiBook(simpleBook([bytes], { encoding: 1252 }));
    expect(book.getSpine()[0].text).toBe('\u201cA\u201d');
  });

  it('gives the first sections from the first records as the whole book has them, wherever a record ends', async () => {
    const text = '<html><body>one<mbp:pagebreak/>two< pagebreak >three</body></html>';
    for (let cut = 1; cut < text.length; cut++) {
      const bytes = simpleBook([text.slice(0, cut), text.slice(cut)]);
      const spine = (await openMobiBook(bytes)).getSpine();
      const lead = await leadOf(bytes, 1);
      expect(lead.length, `cut at ${cut}`).toBeGreaterThan(0);
      expect(lead, `cut at ${cut}`).toEqual(spine.slice(0, lead.length));
    }
    expect(await leadOf(simpleBook(['<body>one', 'two</body>']), 1)).toEqual([]);
  });

  it('ends the opening without a book when the first sections are no longer wanted', async () => {
    const bytes = simpleBook(['<body>one<mbp:pagebreak/>two</body>']);
    await expect(MobiBook.open(bytes, { minBytes: 1, show: async () => false })).resolves.toBeUndefined();
    const book = await MobiBook.open(bytes, { minBytes: 1, show: async () => true });
    expect(book?.getSpine()).toHaveLength(2);
  });

  it('fails to open a book without text records', async () => {
    await expect(openMobiBook(simpleBook([], { numTextRecords: 0 }))).rejects.toThrow(/no text records/);
  });
});

describe('loadChapter and replace', () => {
  it('points images, media and links at resources and positions', async () => {
    const text =
      '<body><img recindex="00003" alt="a" height=20><img recindex=3 height="48" style="float: left"><IMG recindex=1>' +
      '<video mediarecindex=2 recindex=1></video><video recindex="1" mediarecindex="2">' +
      '<audio recindex=3><a filepos=0000001234>x</a><a href="y">y</a><abbr filepos=7>';
    const book = await bookOf(text, [mp4, jpeg, png]);
    const { html, css } = book.loadChapter('0')!;
    expect(html).toBe(
      '<img src="blob:test/1" alt="a" height=20><img src="blob:test/1" height="48" style="float: left"><IMG recindex=1>' +
        '<video src="blob:test/2" poster="blob:test/3"></video><video poster="blob:test/3" src="blob:test/2">' +
        '<audio poster="blob:test/1"><a href="filepos:0000001234">x</a><a href="y">y</a><abbr href="filepos:7">',
    );
    expect(css).toEqual([]);
    expect(urls).toEqual([
      { type: 'image/png', size: 4 },
      { type: 'image/jpeg', size: 4 },
      { type: 'video/mp4', size: 5 },
    ]);
  });

  it('caches by section number and gives nothing for unknown ids', async () => {
    const book = await bookOf('a<mbp:pagebreak/>b<mbp:pagebreak/>c');
    expect(book.loadChapter('2')).toBe(book.loadChapter(2));
    expect(book.loadChapter(' 1')?.html).toBe('b');
    expect(book.loadChapter('x')).toBeUndefined();
    expect(book.loadChapter(3)).toBeUndefined();
  });

  it('leaves out only what needs a resource the book does not hold', async () => {
    const book = await bookOf('<p>a<img recindex=5>b<img recindex=1></p><video mediarecindex=9 recindex=1 controls>', [
      jpeg,
    ]);
    expect(book.loadChapter(0)?.html).toBe(
      '<p>ab<img src="blob:test/1" style="display: block"></p><video  poster="blob:test/1" controls>',
    );
  });
});

describe('cover, links and lifetime', () => {
  it('gives "" for a book without cover, on every call', async () => {
    const book = await bookOf('x', [jpeg]);
    expect(book.getCoverImage()).toBe('');
    expect(book.getCoverImage()).toBe('');
    expect(urls).toEqual([]);
  });

  it('makes the cover URL once and revokes every URL on destroy', async () => {
    const book = await bookOf('<img recindex=1>', [jpeg, png], { exth: [{ type: 201, data: 1 }] });
    expect(book.getCoverImage()).toBe('blob:test/1');
    expect(book.getCoverImage()).toBe('blob:test/1');
    book.loadChapter(0);
    book.destroy();
    expect(vi.mocked(URL.revokeObjectURL).mock.calls).toEqual([['blob:test/1'], ['blob:test/2']]);
    expect(book.resourceUrls.size).toBe(0);
  });

  it('resolves filepos targets to the section holding the position', async () => {
    const book = await bookOf('<body>aaaa<mbp:pagebreak/>bbbb<mbp:pagebreak/>cccc');
    expect(book.resolveHref('filepos:0000000005')).toEqual({ id: '0', selector: '[id="filepos:0000000005"]' });
    expect(book.resolveHref('filepos:10')?.id).toBe('1');
    expect(book.resolveHref('filepos:26')).toEqual({ id: '1', selector: '[id="filepos:26"]' });
    expect(book.resolveHref('filepos:99999')?.id).toBe('2');
    expect(book.resolveHref('filepos:')).toBeUndefined();
    expect(book.getFileInfo()).toEqual({ fileName: '' });
  });
});

describe('books made to cost more than their size', () => {
  it.each(hostileMobiBooks)(
    '$trick: bounded sections and text, or the load error',
    { timeout: 60_000 },
    async ({ bytes, firstText }) => {
      const file = bytes();
      if (firstText === null) {
        await expect(openMobiBook(file)).rejects.toThrow();
        return;
      }
      const book = await openMobiBook(file);
      const spine = book.getSpine();
      // Sections split at each mark up to 4096, then merge to 4 KiB: never more than that allows.
      expect(spine.length).toBeLessThanOrEqual(4096 + file.length / 4096 + 1);
      // No byte of the file is read twice into the text.
      expect(spine.reduce((sum, chapter) => sum + chapter.size, 0)).toBeLessThanOrEqual(file.length);
      expect(spine[0].text).toContain(firstText);
    },
  );

  it('merges sections past the first 4096 and keeps their positions', async () => {
    const text = '<body>' + Array.from({ length: 6000 }, (_, k) => `s${k}`).join('<mbp:pagebreak/>') + '</body>';
    const spine = (await bookOf(text)).getSpine();
    expect(spine.length).toBeLessThan(4096 + 30);
    expect(spine[4095].text).toBe('s4095');
    const merged = spine[4096];
    expect(merged.text.startsWith('s4096s4097')).toBe(true);
    expect(merged.end! - merged.start).toBeGreaterThanOrEqual(4096);
    spine.slice(1).forEach((chapter, k) => expect(chapter.start).toBe(spine[k].end));
    expect(spine.map((chapter) => chapter.text).join('')).toBe(
      Array.from({ length: 6000 }, (_, k) => `s${k}`).join(''),
    );
  });
});

describe('long stretches between marks', () => {
  it('are cut into parts before a paragraph start past 128 KiB, which continue their section', async () => {
    const paragraph = '<p>' + 'x'.repeat(1017) + '</p>'; // 1 KiB
    const text = '<body>' + paragraph.repeat(300) + '<mbp:pagebreak/>' + '<p class="a">y</p>'.repeat(10) + '</body>';
    const spine = (await bookOf(text)).getSpine();
    expect(spine.map((chapter) => [chapter.size, chapter.continues ?? false])).toEqual([
      [6 + 128 * 1024, false],
      [128 * 1024, true],
      [300 * 1024 - 256 * 1024, true],
      [187, false],
    ]);
    expect(spine[1].text.startsWith('<p>x')).toBe(true);
    spine.slice(1).forEach((chapter, k) => expect(chapter.start).toBe(spine[k].end));
  });
});
