import { describe, expect, it } from 'vitest';
import { openMobiBook } from './book';
import { findTocChapter, maxTocDepth, readGuideToc, type ChapterSpan, type TocEntry } from './guide';
import { deepTocBook, longTocBook } from '../testing/mobiScaleBooks';
import { parseXml, XmlObjectParser } from './xml';

const chapters: ChapterSpan[] = [
  { text: 'zero', start: 0, end: 100 },
  { text: 'one', start: 100, end: 200 },
  { text: 'two', start: 200 },
];
const ref = (type: string, filepos: string) => `<reference type=${type} title="T" filepos=${filepos} />`;

describe('findTocChapter', () => {
  it.each([
    ['a toc reference with leading zeros', ref('"toc"', '0000000150'), 1],
    ['a position in the last chapter', ref('"toc"', '250'), 2],
    ['a position at the last start', ref('"toc"', '200'), 2],
    ['start then toc on one line', ref('"start"', '50') + ref('"toc"', '150'), undefined],
    ['start then toc on two lines', ref('"start"', '50') + '\n' + ref('"toc"', '150'), 1],
    ['a type in single quotes', ref("'toc'", '150'), undefined],
    ['a quoted position', ref('"toc"', '"150"'), undefined],
    ['a first toc mark that decides', ref('"toc"', 'x') + '\n' + ref('"toc"', '150'), undefined],
    ['a toc mark without filepos, then one with', '<reference type="toc" />\n' + ref('"toc"', '150'), 1],
    ['no reference', '<guide></guide>', undefined],
  ])('%s', (_, head, index) => {
    expect(findTocChapter(head, chapters)).toBe(index === undefined ? undefined : chapters[index]);
  });

  it('scans a long line without "/>" in one pass', () => {
    expect(findTocChapter('<reference type="toc" filepos=1'.repeat(100_000), chapters)).toBeUndefined();
  });
});

describe('readGuideToc', () => {
  const toc = (text: string) =>
    readGuideToc(ref('"toc"', '150'), [chapters[0], { text, start: 100, end: 200 }, chapters[2]]);

  it('gives one entry per paragraph anchor, in order', async () => {
    await expect(toc('<p><a filepos=0000000544>First</a></p><p><a FILEPOS=943>Second</a></p>')).resolves.toEqual([
      { label: 'First', href: 'filepos:544' },
      { label: 'Second', href: 'filepos:943' },
    ]);
  });

  it('nests entries of an anchored line and drops those of a line without anchor', async () => {
    await expect(
      toc(
        '<blockquote><a filepos=1>A</a><p><a filepos=2>B</a></p></blockquote><blockquote><p><a filepos=3>C</a></p></blockquote>',
      ),
    ).resolves.toEqual([{ label: 'A', href: 'filepos:1', children: [{ label: 'B', href: 'filepos:2' }] }]);
  });

  it.each([
    ['a div around paragraphs', '<div><p><a filepos=1>A</a></p></div>', []],
    ['an upper-case P', '<P><a filepos=1>A</a></P>', []],
    ['anchor text inside b', '<p><a filepos=5><b>A</b></a></p>', [{ href: 'filepos:5' }]],
    ['an anchor without attributes', '<p><a>Plain</a></p>', [{ label: 'Plain', href: 'filepos:NaN' }]],
    ['an already quoted filepos', '<p><a filepos="0012">A</a></p>', [{ label: 'A', href: 'filepos:12' }]],
    ['an empty filepos', '<p><a filepos="">A</a></p>', [{ label: 'A', href: 'filepos:0' }]],
    ['a resolved nbsp as label', '<p><a filepos=1>A&nbsp;B</a></p>', [{ label: 'A\u00a0B', href: 'filepos:1' }]],
    ['an nbsp-only label', '<p><a filepos=1>&nbsp;</a></p>', [{ href: 'filepos:1' }]],
    ['no child elements', 'just text', []],
  ])('%s', async (_, text, entries) => {
    await expect(toc(text)).resolves.toEqual(entries);
  });

  it.each([
    ['a line break without closing slash', '<p><a filepos=1>A</a><br></p>'],
    ['an unknown entity', '<p>&bogus;</p>'],
    ['a bare ampersand', '<p>A & B</p>'],
    ['an unquoted attribute', '<p class=x>A</p>'],
  ])('fails on %s', async (_, text) => {
    await expect(toc(text)).rejects.toThrow(Error);
  });

  it('parses nothing without a usable reference', async () => {
    await expect(readGuideToc('<reference type="toc" />', [{ text: '<br>', start: 0 }])).resolves.toEqual([]);
  });
});

describe('parseXml', () => {
  it('builds element records with "#name", "$", "_" and ordered children', async () => {
    const result = await parseXml('<r a="1"><x>t</x><y b="2">u<![CDATA[ ]]></y><x/>  </r>', {
      explicitChildren: true,
      preserveChildrenOrder: true,
      childkey: 'children',
    });
    const r = (result as Record<string, Record<string, unknown>>)['r'];
    expect(r['#name']).toBe('r');
    expect(r['$']).toEqual({ a: '1' });
    expect(r['x']).toEqual(['t', {}]);
    expect(r['y']).toEqual([{ $: { b: '2' }, _: 'u ' }]);
    expect((r['children'] as { '#name': string }[]).map((c) => c['#name'])).toEqual(['x', 'y', 'x']);
    expect(r['_']).toBeUndefined();
  });

  it('keeps a CDATA-only blank text and stores any tag name as a plain key', async () => {
    const result = (await parseXml('<r><__proto__ x="1"/><c><![CDATA[  ]]></c></r>')) as Record<
      string,
      Record<string, unknown>
    >;
    expect(Object.keys(result['r'])).toEqual(['#name', '__proto__', 'c']);
    expect(result['r']['c']).toEqual(['  ']);
  });

  it('resolves nothing for a blank text and fails on the first tokenizer error', async () => {
    await expect(parseXml(' \n')).resolves.toBeNull();
    await expect(parseXml('<a></b>')).rejects.toThrow(/Unexpected close tag/);
  });

  it('merges options over the defaults and resets after each parse', async () => {
    const parser = new XmlObjectParser({ childkey: 'kids' });
    expect(parser.options).toMatchObject({ strict: true, attrkey: '$', childkey: 'kids', explicitArray: true });
    await expect(parser.parseStringPromise('<a>1</a>')).resolves.toEqual({ a: { '#name': 'a', _: '1' } });
    expect(parser.listenerCount('end')).toBe(0);
  });
});

describe('entities declared in a document type', () => {
  const levels = Array.from({ length: 9 }, (_, k) => `<!ENTITY lol${k + 1} "${`&lol${k};`.repeat(10)}">`).join('');
  const bomb = `<!DOCTYPE lolz [<!ENTITY lol0 "lol">${levels}]>`;
  it.each([
    ['before the root, referenced', `${bomb}<r><a filepos="1">&lol9;</a></r>`, /Invalid character entity/],
    [
      'inside the table of contents',
      `<r>${bomb}<p><a filepos="1">&lol9;</a></p></r>`,
      /Inappropriately located doctype/,
    ],
  ])('are never expanded: a document type %s fails the parse', async (_name, text, error) => {
    await expect(parseXml(text)).rejects.toThrow(error);
  });

  it('leave the predefined entities working', async () => {
    const result = await parseXml(`${bomb}<r>&lt;&amp;&#65;</r>`);
    expect((result?.['r'] as { _: string })._).toBe('<&A');
  });
});

describe('contents of any size or depth', () => {
  it('reads a contents section cut into parts as one, and flattens nesting past the limit without loss', async () => {
    expect((await openMobiBook(longTocBook(100_000))).getToc()).toHaveLength(100_000);

    const toc = (await openMobiBook(deepTocBook(10_000))).getToc();
    let entries = 0;
    let depth = 0;
    const walk = (level: readonly TocEntry[], at: number) => {
      depth = Math.max(depth, at);
      for (const entry of level) {
        entries++;
        if (entry.children) walk(entry.children, at + 1);
      }
    };
    walk(toc, 1);
    expect(entries).toBe(10_000);
    expect(depth).toBe(maxTocDepth);
  });
});
