// MOBI and KF8 books of a size or depth no real book has: image records by the ten thousand,
// tables of contents of 100,000 entries or 10,000 levels, 100,000 KF8 files.
import {
  firstRecord,
  indexRecords,
  pdbFile,
  simpleBook,
  textRecords,
  utf8,
  type FirstRecordOptions,
  type HostileMobiBook,
  type IndexEntrySpec,
} from './mobiBooks';

/** A 1×1 GIF. */
export const tinyGif = Uint8Array.of(
  0x47,
  0x49,
  0x46,
  0x38,
  0x39,
  0x61,
  0x01,
  0x00,
  0x01,
  0x00,
  0x80,
  0x00,
  0x00,
  0x00,
  0x00,
  0x00,
  0xff,
  0xff,
  0xff,
  0x21,
  0xf9,
  0x04,
  0x01,
  0x00,
  0x00,
  0x00,
  0x00,
  0x2c,
  0x00,
  0x00,
  0x00,
  0x00,
  0x01,
  0x00,
  0x01,
  0x00,
  0x00,
  0x02,
  0x02,
  0x44,
  0x01,
  0x00,
  0x3b,
);

const maxRecords = 65_535;

const start = (what: string) => `<h1>${what}</h1><p>The first text of ${what}.</p>`;

/** A book of as many image records as the record list holds, each named once by its text. */
export function imageRecordsBook(): Uint8Array {
  const text = (images: number) => {
    const parts = [`<html><head><guide></guide></head><body>${start('many images')}`];
    for (let k = 1; k <= images; k++) {
      if (k % 100 === 0) parts.push('<mbp:pagebreak/>');
      parts.push(`<p><img recindex="${String(k).padStart(5, '0')}"></p>`);
    }
    parts.push('</body></html>');
    return parts.join('');
  };
  // The text records' count depends on the text, which names every image: two rounds settle it.
  let images = maxRecords - 1;
  for (let round = 0; round < 2; round++) images = maxRecords - 1 - textRecords(text(images)).length;
  const records = textRecords(text(images));
  return simpleBook(
    records,
    {},
    Array.from({ length: maxRecords - 1 - records.length }, () => tinyGif),
  );
}

/**
 * A book whose guide names a table-of-contents section made by `toc`, which is given the
 * position of the book's start to link to.
 */
export function guideTocBook(what: string, toc: string): Uint8Array {
  const head = (at: number) =>
    `<html><head><guide><reference type="toc" title="Contents" filepos=${String(at).padStart(10, '0')} /></guide></head>` +
    `<body>${start(what)}`;
  const at = utf8(head(0)).length;
  return simpleBook(
    textRecords(
      head(at) + '<mbp:pagebreak/>' + toc + `<mbp:pagebreak/><p>After the contents of ${what}.</p></body></html>`,
    ),
  );
}

export function longTocBook(entries: number): Uint8Array {
  const lines: string[] = [];
  for (let k = 0; k < entries; k++)
    lines.push(`<p><a filepos=${String(k % 1000).padStart(10, '0')}>Entry ${k}</a></p>`);
  return guideTocBook('a long contents', lines.join(''));
}

export function deepTocBook(depth: number): Uint8Array {
  return guideTocBook(
    'a deep contents',
    '<blockquote><a filepos=0000000000>Level</a>'.repeat(depth) + '</blockquote>'.repeat(depth),
  );
}

/** A KF8-only book of `count` files, each a skeleton of its own without fragments. */
export function manyFilesKf8Book(count: number): Uint8Array {
  const files: string[] = [];
  const skeletons: IndexEntrySpec[] = [];
  let at = 0;
  for (let k = 0; k < count; k++) {
    const file = `<html><body>${k === 0 ? start('many files') : `<p>File ${k}.</p>`}</body></html>`;
    files.push(file);
    skeletons.push({
      name: `SKEL${String(k).padStart(10, '0')}`,
      tags: [
        [1, [0]],
        [6, [at, file.length]],
      ],
    });
    at += file.length;
  }
  const text = textRecords(files.join(''));
  const skeletonIndex = indexRecords(skeletons, 2000);
  const first = firstRecord({ version: 8, numTextRecords: text.length, textLength: at });
  const view = new DataView(first.buffer);
  view.setUint32(192, 0xffffffff);
  view.setUint32(252, text.length + 1);
  view.setUint32(248, text.length + 1 + skeletonIndex.length);
  return pdbFile([first, ...text, ...skeletonIndex, ...indexRecords([])]);
}

/** The books of a size or depth no real book has, one shape each. */
export const scaleMobiBooks: HostileMobiBook[] = [
  { trick: '65,535 records, nearly all images', bytes: imageRecordsBook, firstText: 'The first text of many images.' },
  {
    trick: 'a guide contents of 100,000 entries',
    bytes: () => longTocBook(100_000),
    firstText: 'The first text of a long contents.',
  },
  {
    trick: 'a guide contents 10,000 levels deep',
    bytes: () => deepTocBook(10_000),
    firstText: 'The first text of a deep contents.',
  },
  {
    trick: 'a KF8 book of 100,000 files',
    bytes: () => manyFilesKf8Book(100_000),
    firstText: 'The first text of many files.',
  },
];

/**
 * A long novel of about `bytes` of text: chapters of ten paragraphs of varied words, each
 * chapter after a page break, its heading "Chapter n".
 */
export function longNovelBook(bytes: number, o: FirstRecordOptions = {}): Uint8Array {
  const words = ['lamp', 'keeper', 'storm', 'gallery', 'tide', 'harbour', 'rock', 'gull', 'night', 'light'];
  const parts = ['<html><head><guide></guide></head><body>'];
  let seed = 7;
  let size = 0;
  for (let chapter = 1; size < bytes; chapter++) {
    parts.push(`<mbp:pagebreak/><h1>Chapter ${chapter}</h1>`);
    for (let p = 0; p < 10; p++) {
      let line = '<p>';
      for (let w = 0; w < 80; w++) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        line += words[seed % words.length] + ' ';
      }
      parts.push(line + '</p>');
      size += line.length + 4;
    }
  }
  parts.push('</body></html>');
  return simpleBook(textRecords(parts.join('')), { title: 'A Long Novel', ...o });
}
