// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { BookSections, buildBookContent, resolveImages } from './bookMarkup';
import { buildChapterList } from './chapterList';
import { contentStyle, scrollContainerStyle } from './contentStyle';
import { currentSectionId } from './currentSection';
import { placePercentage, progressText, restorePercentage, scrollPercentage } from './scrollProgress';
import { openMobiBook, type MobiChapter } from '../../mobi';
import { simpleBook } from '../../testing/mobiBooks';
import { tinyGif } from '../../testing/mobiScaleBooks';

describe('scroll percentage and restore', () => {
  it.each([
    [0, 1000, 0],
    [333, 1000, 33],
    [335, 1000, 34], // 33.5 rounds up
    [1000, 1000, 100],
    [1, 3, 33],
  ])('offset %i of range %i is %i%%', (offset, range, expected) => {
    expect(scrollPercentage(offset, range)).toBe(expected);
    expect(progressText(expected)).toBe(`${expected}%`);
  });

  it.each([
    [0, 1000, 0],
    [333, 1000, 33.3],
    [1, 3, 33.3333],
    [2_450_001, 2_450_000, 100], // a 7 MB book: one pixel past the end rounds to the end
    [1_225_003, 2_450_000, 50.0001],
  ])('offset %i of range %i saves the place %f', (offset, range, expected) => {
    expect(placePercentage(offset, range)).toBe(expected);
  });

  it('saves a place that restores to within a pixel of a 7 MB book\u2019s range', () => {
    const range = 2_450_000; // some 3,500 screens of 700 px
    for (const offset of [1, 1234.5, 999_999, 2_449_999]) {
      expect(Math.abs((restorePercentage(placePercentage(offset, range)) / 100) * range - offset)).toBeLessThanOrEqual(
        2,
      );
    }
  });

  it.each([
    [50, 50],
    [0, 0],
    [100, 100],
    [12.5, 12.5],
    [undefined, 0],
    ['50', 0],
    ['epubcfi(/6/2)', 0],
    [-1, 0],
    [101, 0],
    [Number.NaN, 0],
  ])('stored %s restores %s', (stored, expected) => {
    expect(restorePercentage(stored)).toBe(expected);
  });
});

describe('currentSectionId', () => {
  const anchors = [
    { id: 'chapter-0', top: 72 },
    { id: 'chapter-1', top: 1500 },
    { id: 'chapter-2', top: 3000 },
  ];
  it.each([
    [0, '0'], // the first anchor lies within 80 px of the top
    [1419, '0'],
    [1420, '1'],
    [2919, '1'],
    [2920, '2'],
    [99999, '2'],
  ])('scroll offset %i shows section %s', (offset, expected) => {
    expect(currentSectionId(anchors, offset)).toBe(expected);
  });

  it('takes the first of anchors at one offset, and null before any', () => {
    const empty = [
      { id: 'chapter-0', top: 200 },
      { id: 'chapter-1', top: 500 },
      { id: 'chapter-2', top: 500 }, // section 1 is empty
      { id: 'chapter-3', top: 900 },
    ];
    expect(currentSectionId(empty, 600)).toBe('1');
    expect(currentSectionId(empty, 119)).toBe(null);
    // The book's own "chapter-" ids count too; only the first prefix is cut.
    expect(currentSectionId([{ id: 'chapter-chapter-x', top: 0 }], 0)).toBe('chapter-x');
  });
});

const chapter = (id: string): MobiChapter => ({ id, text: '', start: 0, size: 0 });

describe('book markup and chapter list', () => {
  it('puts an anchor before each section, parsed on its own', () => {
    const markup: Record<string, string> = {
      '0': '<p>one</p><div>open',
      '1': '</div><p>two</p><script>x()</script>',
      '2': '',
    };
    const book = {
      sectionMarkup: (chapter: MobiChapter) => markup[chapter.id],
      resourceUrls: new Set<string>(),
    };
    const holder = document.createElement('div');
    holder.append(buildBookContent(book, ['0', '1', '2'].map(chapter)));
    expect(holder.innerHTML).toBe(
      '<div id="chapter-0"></div><div class="mobi-section"><p>one</p><div>open</div></div>' +
        '<div id="chapter-1"></div><div class="mobi-section"><p>two</p></div>' +
        '<div id="chapter-2"></div><div class="mobi-section"></div>',
    );
  });

  it('leaves no markup cached in the book, and remakes a section as it was first made', async () => {
    const made = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:own/image');
    const png = Uint8Array.of(0x89, 0x50, 0x4e, 0x47);
    const book = await openMobiBook(
      simpleBook(['<body><p>one</p><mbp:pagebreak/><p>two <img recindex="1"></p></body>'], {}, [png]),
    );
    const sections = new BookSections(book, book.getSpine());
    const holder = document.createElement('div');
    holder.append(sections.take(Infinity));
    const second = holder.querySelectorAll('.mobi-section')[1];
    expect(second.innerHTML).toBe('<p>two <img src="blob:own/image" style="display: block;"></p>');
    const again = document.createElement('div');
    again.append(sections.remake('1')!);
    expect(again.innerHTML).toBe(second.innerHTML);
    expect(sections.remake('9')).toBeNull();
    expect(made).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();
  });

  it('loads an image only once it is resolved, its place held by the ratio its header gives', async () => {
    const made = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:own/gif');
    const book = await openMobiBook(
      simpleBook(['<body><p>a <img recindex="1"> <img recindex="2" width="5"> <img recindex="9"></p></body>'], {}, [
        tinyGif,
        Uint8Array.of(0x89, 0x50, 0x4e, 0x47),
      ]),
    );
    const holder = document.createElement('div');
    holder.append(new BookSections(book, book.getSpine(), { lazyImages: true }).take(Infinity));
    const images = () => Array.from(holder.querySelectorAll('img'), (image) => image.outerHTML);
    expect(images()).toEqual([
      '<img data-recindex="1" style="display: block; aspect-ratio: 1 / 1;" width="1" data-ratio="1 / 1">',
      '<img data-recindex="2" style="display: block;" width="5">',
    ]);
    expect(made).not.toHaveBeenCalled();
    resolveImages(holder, (n) => book.resourceUrl(n));
    expect(made).toHaveBeenCalledTimes(2);
    expect(holder.querySelectorAll('img[src="blob:own/gif"]')).toHaveLength(2);
    expect(holder.querySelector('[data-recindex]')).toBeNull();
    vi.restoreAllMocks();
  });

  it('lists "Chapter n" per section, by id or else by index, each showing its section', () => {
    const shown: string[] = [];
    const items = buildChapterList([chapter('0'), chapter(''), chapter('7')], (id) => shown.push(id));
    expect(items.map(({ id, label, href, page, children }) => ({ id, label, href, page, children }))).toEqual([
      { id: '0', label: 'Chapter 1' },
      { id: '1', label: 'Chapter 2' },
      { id: '7', label: 'Chapter 3' },
    ]);
    items[2].navigate();
    expect(shown).toEqual(['7']);
  });
});

describe('column styles', () => {
  it.each([
    [{}, { fontFamily: 'Georgia, serif', fontSize: '1.1rem', lineHeight: 1.7 }],
    // The size scales the default text size: 100 draws as no setting.
    [{ fontSize: 100 }, { fontSize: '1.1rem' }],
    [
      { fontSize: 150, lineHeight: 2 },
      { fontSize: '1.65rem', lineHeight: 2 },
    ],
    [
      { fontSize: 80, fontFamily: 'Verdana, sans-serif', lineHeight: 1.2 },
      { fontSize: '0.88rem', fontFamily: 'Verdana, sans-serif', lineHeight: 1.2 },
    ],
  ])('settings %j give the text %j', (settings, expected) => {
    expect(contentStyle(settings)).toMatchObject({ ...expected, color: 'var(--fg)' });
  });

  it('never applies the font colour; takes the background only when set', () => {
    expect(contentStyle({ fontColor: '#ff0000' }).color).toBe('var(--fg)');
    expect(scrollContainerStyle({})).toEqual({
      flex: 1,
      overflow: 'auto',
      width: '100%',
      maxWidth: 720,
      margin: '0 auto',
      padding: '1.5rem',
    });
    expect(scrollContainerStyle({ backgroundColor: '#fdf6e3' }).background).toBe('#fdf6e3');
  });
});
