import { describe, expect, it } from 'vitest';
import { languageFromLocale, mobiLanguageTable } from './language';
import { copyToArrayBuffer, fileNameOf, MobiFile, readInputBytes } from './mobiFile';
import { decoderForEncoding, unescapeEntities } from './text';
import {
  ascii,
  concat,
  exthBlock,
  firstRecord,
  pdbFile,
  simpleBook,
  u16,
  u32,
  utf8,
  type FirstRecordOptions,
} from '../testing/mobiBooks';

const open = (bytes: Uint8Array) => new MobiFile(copyToArrayBuffer(bytes));
const jpeg = Uint8Array.of(0xff, 0xd8, 0xff, 0xe0, 1, 2, 3);
const png = Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 9);

describe('MobiFile headers', () => {
  it('opens a version-6 PalmDOC book without EXTH as a single part', () => {
    const file = open(simpleBook([Uint8Array.of(0x41, 0x80, 0x0a)], { compression: 2, localeRegion: 8 }));
    expect(file.isKf8).toBe(false);
    expect(file.exth).toBeUndefined();
    expect(file.getCoverImage()).toBeUndefined();
    expect(file.loadTextBuffer(0)).toEqual(utf8('AAAAAA'));
    expect(file.getMetadata()).toEqual({
      identifier: '1234',
      title: 'Full Title',
      author: [],
      publisher: '',
      language: 'en-GB',
      published: '',
      description: '',
      subject: [],
      rights: '',
      contributor: [],
    });
  });

  it('cuts the PDB name at its NUL and keeps the record magics', () => {
    const file = open(simpleBook(['<html>']));
    expect(file.pdbHeader).toMatchObject({ name: 'test-book', type: 'BOOK', creator: 'MOBI', numRecords: 2 });
    expect(file.recordsMagic[1]).toBe('<htm');
  });

  it.each([
    ['compression 0', simpleBook(['x'], { compression: 0 }), 'Unsupported compression'],
    ['another magic', simpleBook(['x'], { magic: 'MOBX' }), 'Missing MOBI header'],
    [
      'an EXTH flag without EXTH',
      simpleBook(['x'], { exthBlock: concat(ascii('EXTX'), u32(12), u32(0)) }),
      'Invalid EXTH header',
    ],
    ['a first record of 200 bytes', pdbFile([firstRecord().subarray(0, 200)]), RangeError],
    ['a first record of 244 bytes', pdbFile([firstRecord().subarray(0, 244)]), RangeError],
    ['a version-8 first record of 260 bytes', pdbFile([firstRecord({ version: 8 }).subarray(0, 260)]), RangeError],
    ['a file of 76 bytes', simpleBook(['x']).subarray(0, 76), RangeError],
    ['no records', pdbFile([]), /Missing record/],
    ['a record list cut short', simpleBook(['x']).subarray(0, 80), RangeError],
  ])('fails on %s', (_, bytes, error) => {
    expect(() => open(bytes)).toThrow(error);
  });

  it('reads a record whose offset lies past the file as empty and clamps spans', () => {
    const bytes = pdbFile([firstRecord(), utf8('text')]);
    new DataView(bytes.buffer).setUint32(78 + 8, 0x7fffffff);
    expect(open(bytes).loadRecord(1)).toEqual(new Uint8Array(0));
  });
});

describe('text ranges', () => {
  // Records of different decompressed sizes, one of them empty.
  const palmdoc = ['41428013', '800a', '', 'c10341', '02ff00'].map((h) => Uint8Array.from(Buffer.from(h, 'hex')));
  const books: [string, Uint8Array][] = [
    ['PalmDOC', simpleBook(palmdoc, { compression: 2 })],
    ['uncompressed', simpleBook(['abc', 'defgh', '', 'i', 'jklm'])],
  ];

  it.each(books)('reads any range of the %s text as the whole text holds it', async (_, bytes) => {
    const file = open(bytes);
    const text = await file.loadText();
    for (let start = 0; start <= text.length; start++) {
      for (let end = start; end <= text.length; end++) {
        expect(file.textRange(start, end), `${start}-${end}`).toEqual(text.subarray(start, end));
      }
    }
  });

  it('is refused before the text is loaded', () => {
    expect(() => open(books[1][1]).textRange(0, 1)).toThrow();
  });
});

describe('EXTH', () => {
  const meta = (exth: FirstRecordOptions['exth'], o: FirstRecordOptions = {}) =>
    open(simpleBook(['x'], { exth, ...o }));

  it('keeps the last of a single tag and every repeating one in order', () => {
    const file = meta([
      { type: 101, data: 'First Press' },
      { type: 101, data: 'Second Press' },
      { type: 100, data: 'Ann &amp; Bob' },
      { type: 100, data: 'Cy' },
      { type: 105, data: 'Sea &lt;&gt;' },
      { type: 108, data: 'calibre &amp;' },
      { type: 524, data: 'de' },
      { type: 524, data: 'fr' },
      { type: 503, data: 'Exth Title' },
      { type: 106, data: '2020' },
      { type: 999, data: 'skipped' },
    ]);
    expect(file.getMetadata()).toMatchObject({
      title: 'Exth Title',
      publisher: 'Second Press',
      author: ['Ann & Bob', 'Cy'],
      subject: ['Sea <>'],
      contributor: ['calibre &amp;'],
      language: 'de',
      published: '2020',
    });
  });

  it.each([
    ['2 bytes as 16-bit', u16(0x0102), 0x0102],
    ['4 bytes as 32-bit', u32(0xfffffffe), 0xfffffffe],
    ['8 bytes as the first byte', Uint8Array.of(7, 1, 1, 1, 1, 1, 1, 1), 7],
    ['3 bytes as the first byte', Uint8Array.of(9, 1, 1), 9],
  ])('reads an integer of %s', (_, data, value) => {
    expect(meta([{ type: 202, data }]).exth?.thumbnailOffset).toBe(value);
  });

  it('fails with a range error for an integer without data or an entry past the block', () => {
    expect(() => meta([{ type: 201, data: new Uint8Array(0) }])).toThrow(RangeError);
    const block = exthBlock([{ type: 101, data: 'x' }]);
    new DataView(block.buffer).setUint32(8, 5); // count past the entries
    expect(() => open(simpleBook(['x'], { exthBlock: block }))).toThrow(RangeError);
  });

  it('falls back to the full title when the EXTH title is empty', () => {
    expect(meta([{ type: 503, data: '' }]).getMetadata().title).toBe('Full Title');
  });

  it('reads an entry of size 0 once instead of for every remaining count', () => {
    const block = concat(ascii('EXTH'), u32(0), u32(0xffffffff), u32(100), u32(0));
    expect(open(simpleBook(['x'], { exthBlock: block })).exth).toEqual({ creator: [''] });
  });

  it.each([
    ['coverOffset 0', [{ type: 201, data: 0 }], jpeg],
    [
      'coverOffset none with thumbnailOffset 1',
      [
        { type: 201, data: 0xffffffff },
        { type: 202, data: 1 },
      ],
      png,
    ],
    ['only thumbnailOffset 0', [{ type: 202, data: 0 }], jpeg],
  ])('finds the cover from %s', (_, exth, raw) => {
    const file = open(simpleBook(['x'], { exth }, [jpeg, png]));
    expect(file.getCoverImage()).toEqual({ type: raw === jpeg ? 'image/jpeg' : 'image/png', raw });
  });

  it('has no cover when neither offset is usable', () => {
    const file = open(simpleBook(['x'], { exth: [{ type: 201, data: 0xffffffff }] }, [jpeg]));
    expect(file.getCoverImage()).toBeUndefined();
  });
});

describe('resources', () => {
  it('drops the media header, decodes fonts and sniffs the type', () => {
    const video = concat(ascii('VIDE'), new Uint8Array(8), u32(0x18), ascii('ftypmp42'));
    const font = concat(ascii('FONT'), u32(0), u32(0), u32(24), u32(0), u32(24), ascii('OTTOdata'));
    const file = open(simpleBook(['x'], {}, [video, font, ascii('AUDIID3?????')]));
    expect(file.loadResource(0)).toEqual({ type: 'video/mp4', raw: video.subarray(12) });
    expect(file.loadResource(1)).toEqual({ type: 'font/otf', raw: ascii('OTTOdata') });
    expect(file.loadResource(2).type).toBe('unknown');
    expect(() => file.loadResource(3)).toThrow(/Missing record/);
  });
});

describe('KF8 boundary', () => {
  // First part: PalmDOC text "old", record 2 a resource; KF8 part from record 3.
  function combined(
    boundary: number,
    kf8: Uint8Array = firstRecord({
      version: 8,
      numTextRecords: 1,
      resourceStart: 2,
      encoding: 1252,
      exth: [{ type: 503, data: 'KF8 Title' }],
    }),
    firstTextRecords = 1,
  ) {
    const first = firstRecord({
      compression: 2,
      numTextRecords: firstTextRecords,
      resourceStart: 2,
      trailingFlags: 2,
      exth: [{ type: 121, data: boundary }],
    });
    return pdbFile([
      first,
      Uint8Array.of(0x6f, 0x6c, 0x64, 0x81),
      jpeg,
      kf8,
      Uint8Array.of(0x93, 0x6e, 0x65, 0x77),
      png,
    ]);
  }

  it('reads the MOBI 6 part of a combined file and notes where its KF8 part begins', () => {
    const file = open(combined(3));
    expect(file).toMatchObject({ start: 0, isKf8: false, resourceStart: 2, kf8Boundary: 3 });
    expect(file.decode(file.loadTextBuffer(0))).toBe('old');
    expect(file.loadResource(0).raw).toEqual(jpeg);
    expect(file.getMetadata().title).toBe('Full Title');
  });

  it('reads text, resources and metadata of the KF8 part when the first part has no text', () => {
    const file = open(combined(3, undefined, 0));
    expect(file).toMatchObject({ start: 3, isKf8: true, resourceStart: 2 });
    expect(file.decode(file.loadTextBuffer(0))).toBe('\u201cnew');
    expect(file.loadResource(0).raw).toEqual(png);
    expect(file.getMetadata().title).toBe('KF8 Title');
  });

  it.each([
    ['past the record list', combined(40)],
    ['naming a record without MOBI', combined(2)],
    ['naming a record too short for its fields', combined(3, firstRecord({ version: 8 }).subarray(0, 250))],
    ['4294967295', combined(0xffffffff)],
  ])('leaves the first part in use when it lies %s', (_, bytes) => {
    const file = open(bytes);
    expect(file).toMatchObject({ start: 0, isKf8: false, resourceStart: 2, kf8Boundary: undefined });
    expect(file.decode(file.loadTextBuffer(0))).toBe('old');
    expect(file.loadResource(0).raw).toEqual(jpeg);
  });
});

describe('text decoders and languages', () => {
  it('decodes windows-1252 by the Encoding Standard and other codes as UTF-8', () => {
    expect(decoderForEncoding(1252).decode(Uint8Array.of(0x93, 0x80, 0x81, 0x9f, 0xe9))).toBe(
      '\u201c\u20ac\u0081\u0178\u00e9',
    );
    expect(decoderForEncoding(0).decode(Uint8Array.of(0xef, 0xbb, 0xbf, 0xc3, 0xa9, 0xff))).toBe('\u00e9\ufffd');
    expect(decoderForEncoding(65001).decode(utf8('\u201c'))).toBe('\u201c');
  });

  it('decodes EXTH strings of a windows-1252 book with its decoder', () => {
    const file = open(
      simpleBook(['x'], { encoding: 1252, exth: [{ type: 101, data: Uint8Array.of(0x93, 0x41, 0x94) }] }),
    );
    expect(file.getMetadata().publisher).toBe('\u201cA\u201d');
  });

  it('has 78 rows', () => expect(Object.keys(mobiLanguageTable)).toHaveLength(78));

  it.each([
    [9, 8, 'en-GB'],
    [9, 36, 'en'],
    [9, 0, 'en'],
    [9, 200, 'en'],
    [40, 0, 'unknown'],
    [20, 4, 'nb'],
    [26, 8, 'sr'],
    [26, 4, 'hr'],
    [87, 0, 'kok'],
    [10, 80, 'es-PR'],
  ])('language %d region %d is %s', (language, region, tag) => {
    expect(languageFromLocale(language, region)).toBe(tag);
  });
});

describe('unescapeEntities', () => {
  it.each([
    ['Tom &amp; Jerry', 'Tom & Jerry'],
    ['&amp;lt;', '&lt;'],
    ['a&nbsp;b', 'a&nbsp;b'],
    ['&#X41;', '&#X41;'],
    ['&#x41;&#66;&quot;&gt;', 'AB">'],
    ['no entities', 'no entities'],
    ['&#x1F600;', '\u{1f600}'],
  ])('%s gives %s', (text, out) => expect(unescapeEntities(text)).toBe(out));

  it('fails with a range error above U+10FFFF, and so does getMetadata', () => {
    expect(() => unescapeEntities('&#x110000;')).toThrow(RangeError);
    const file = open(simpleBook(['x'], { exth: [{ type: 100, data: '&#1114112;' }] }));
    expect(() => file.getMetadata()).toThrow(RangeError);
  });
});

describe('input functions', () => {
  it('copies exactly the bytes a byte array covers', async () => {
    const big = Uint8Array.of(1, 2, 3, 4, 5);
    const buffer = await readInputBytes(big.subarray(1, 3));
    expect(new Uint8Array(buffer)).toEqual(Uint8Array.of(2, 3));
    expect(fileNameOf(big)).toBe('');
  });

  it('takes an ArrayBuffer over without a copy', async () => {
    const buffer = Uint8Array.of(4, 5, 6).buffer;
    expect(await readInputBytes(buffer)).toBe(buffer);
    expect(fileNameOf(buffer)).toBe('');
  });

  it('reads a file object whole and takes its name', async () => {
    const file = new File([Uint8Array.of(7, 8)], 'book.mobi');
    expect(new Uint8Array(await readInputBytes(file))).toEqual(Uint8Array.of(7, 8));
    expect(fileNameOf(file)).toBe('book.mobi');
  });
});
