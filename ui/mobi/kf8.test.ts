import { afterEach, describe, expect, it, vi } from 'vitest';
import { openMobiBook } from './book';
import { readEntryTags } from './indx';
import { kf8Section } from './kf8';
import { manyFilesKf8Book } from '../testing/mobiScaleBooks';
import {
  ascii,
  concat,
  firstRecord,
  indexRecords,
  pdbFile,
  varIntForward,
  type IndexEntrySpec,
} from '../testing/mobiBooks';

const png = Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 7);

interface Kf8Spec {
  skeletons: string[];
  /** Per fragment: its file, its text and the text of the file it is inserted before. */
  fragments: { file: number; text: string; before: string }[];
}

/**
 * A KF8-only book whose one text record holds each skeleton followed by its fragments, with
 * insert positions found by rebuilding the files the way the reader must.
 */
function kf8Book({ skeletons, fragments }: Kf8Spec, o: { skel?: number; frag?: number } = {}): Uint8Array {
  let flow = '';
  const skeletonEntries: IndexEntrySpec[] = [];
  const fragmentEntries: IndexEntrySpec[] = [];
  skeletons.forEach((skeleton, file) => {
    const start = flow.length;
    let built = skeleton;
    flow += skeleton;
    const own = fragments.filter((f) => f.file === file);
    for (const fragment of own) {
      const at = built.indexOf(fragment.before);
      built = built.slice(0, at) + fragment.text + built.slice(at);
      fragmentEntries.push({
        name: String(start + at).padStart(10, '0'),
        tags: [
          [3, [file]],
          [6, [flow.length - start, fragment.text.length]],
        ],
      });
      flow += fragment.text;
    }
    skeletonEntries.push({
      name: `SKEL${String(file).padStart(10, '0')}`,
      tags: [
        [1, [own.length]],
        [6, [start, skeleton.length]],
      ],
    });
  });
  const first = firstRecord({ version: 8, numTextRecords: 1, resourceStart: 6 });
  const view = new DataView(first.buffer);
  view.setUint32(192, 0xffffffff);
  view.setUint32(248, o.frag ?? 4);
  view.setUint32(252, o.skel ?? 2);
  return pdbFile([first, ascii(flow), ...indexRecords(skeletonEntries), ...indexRecords(fragmentEntries), png]);
}

const book: Kf8Spec = {
  skeletons: [
    '<html><head><title>T</title></head><body class="x"><div></div></body></html>',
    '<html><body></body></html>',
  ],
  fragments: [
    { file: 0, text: '<p>One <b></b>.</p>', before: '</div>' },
    // Inserted inside the fragment before it.
    { file: 0, text: 'bold', before: '</b>' },
    {
      file: 1,
      text: '<a href="kindle:pos:fid:0001:off:0000000002">back</a><img src="kindle:embed:0001?mime=image/png"/>',
      before: '</body>',
    },
  ],
};

describe('KF8 assembly', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['in order, each after the one before', '</body>', true],
    ['each before all the others', '<', false],
  ])('bounds the work of 3000 fragments inserted %s', async (_name, before, opens) => {
    const many = {
      skeletons: ['<html><body></body></html>'],
      fragments: Array.from({ length: 3000 }, () => ({ file: 0, text: '<i></i>', before })),
    };
    const opening = openMobiBook(kf8Book(many));
    if (opens) expect((await opening).getSpine()[0].text).toBe(`<div>${'<i></i>'.repeat(3000)}</div>`);
    else await expect(opening).rejects.toThrow('Cannot assemble KF8 book: too many fragments out of order');
  });

  it('rebuilds one section per file from skeletons and nested fragments', async () => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:png');
    const opened = await openMobiBook(kf8Book(book));
    const spine = opened.getSpine();
    expect(spine.map((c) => c.text)).toEqual([
      '<div class="x"><div><p>One <b>bold</b>.</p></div></div>',
      expect.stringContaining('<a href="filepos:'),
    ]);
    const fileZero = book.skeletons[0].length + 19 + 4;
    expect(spine.map(({ id, start, end, size }) => ({ id, start, end, size }))).toEqual([
      { id: '0', start: 0, end: fileZero, size: fileZero },
      { id: '1', start: fileZero, end: undefined, size: 26 + book.fragments[2].text.length },
    ]);
    // Fragment 1 begins where "</b>" stood; offset 2 lies inside "bold".
    const target = book.skeletons[0].indexOf('</div>') + '<p>One <b>'.length + 2;
    expect(spine[1].text).toContain(`href="filepos:${target}"`);
    expect(opened.resolveHref(`filepos:${target}`)?.id).toBe('0');
    expect(opened.loadChapter(1)!.html).toContain('<img src="blob:png"/>');
    expect(opened.mobiFile.loadResource(0).raw).toEqual(png);
  });

  it.each([
    ['no skeleton index', { skel: 0xffffffff }, /Cannot assemble KF8 book: no skeleton index/],
    ['a skeleton index that is no INDX record', { skel: 1 }, /Invalid INDX record/],
  ])('fails with a clear error on %s', async (_, o, error) => {
    await expect(openMobiBook(kf8Book(book, o))).rejects.toThrow(error);
  });

  it('fails rather than give a blank book when the files hold no text', async () => {
    const empty = { skeletons: ['<html><body>  </body></html>'], fragments: [] };
    await expect(openMobiBook(kf8Book(empty))).rejects.toThrow(/Cannot assemble KF8 book/);
  });
});

describe('index entries', () => {
  it('reads a tag whose control bits fill its mask as a byte count and then values', () => {
    // Tag 6, two values per group, mask 0x03 in control byte 0; the bits equal the mask.
    const entry = concat(Uint8Array.of(0x03), varIntForward(3), varIntForward(300), varIntForward(5));
    expect(
      readEntryTags(entry, 0, 1, [
        [6, 2, 0x03, 0],
        [0, 0, 0, 1],
      ]),
    ).toEqual(new Map([[6, [300, 5]]]));
    // Bits below the mask count groups of values.
    const counted = concat(Uint8Array.of(0x02), varIntForward(1), varIntForward(2), varIntForward(3), varIntForward(4));
    expect(
      readEntryTags(counted, 0, 1, [
        [6, 2, 0x06, 0],
        [0, 0, 0, 1],
      ]),
    ).toEqual(new Map([[6, [1, 2]]]));
  });
});

describe('kf8Section', () => {
  const flows = ['', 'p { text-align: center }', 'h1 { color: red }</style><script>x</script>'];
  const flowText = (index: number) => flows[index] || undefined;
  const link = (n: string) => `<link href="kindle:flow:${n}?mime=text/css" rel="stylesheet" type="text/css"/>`;

  it('puts the linked style sheets first, each once in the book, and keeps the root direction and language', () => {
    const used = new Set<number>();
    const first = kf8Section(
      `<html lang="ar" dir="rtl"><head>${link('0001')}${link('0009')}</head><body class="c">x</body></html>`,
      flowText,
      used,
    );
    expect(first).toBe('<style>p { text-align: center }</style><div dir="rtl" lang="ar" class="c">x</div>');
    const second = kf8Section(
      `<html><head>${link('0001')}${link('0002')}</head><body dir='ltr' lang=en>y</body></html>`,
      flowText,
      used,
    );
    expect(second).toBe('<style>h1 { color: red }<\\/style><script>x</script></style><div dir="ltr" lang="en">y</div>');
  });

  it('escapes the kept values', () => {
    expect(kf8Section("<body class='a\"b&c'>z</body>", flowText, new Set())).toBe(
      '<div class="a&quot;b&amp;c">z</div>',
    );
  });
});

describe('a KF8 book of 100,000 files', () => {
  it('keeps the first 4096 files as sections and merges the rest to 4 KiB, every file in order', async () => {
    const spine = (await openMobiBook(manyFilesKf8Book(100_000))).getSpine();
    expect(spine.length).toBeLessThan(4096 + 1100);
    expect(spine[4095].text).toBe('<div><p>File 4095.</p></div>');
    expect(spine[4096].size).toBeGreaterThanOrEqual(4096);
    spine.slice(1).forEach((chapter, k) => expect(chapter.start).toBe(spine[k].end));
    const text = spine.map((chapter) => chapter.text).join('');
    expect(text.match(/<p>File \d+\.<\/p>/g)).toHaveLength(99_999);
    expect(text.endsWith('<p>File 99999.</p></div>')).toBe(true);
  });
});
