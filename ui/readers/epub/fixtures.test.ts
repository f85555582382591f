// @vitest-environment jsdom
// The fixture books opened by the real epub.js (parsing only: jsdom cannot lay out pages).
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { TocItem } from '../contract';
import { buildHrefToTocId } from './view/buildHrefToTocId';
import { findChapterId } from './view/chapterLookup';
import { normalizeEpubToc } from './view/normalizeEpubToc';
import { writtenCfiBase, zipPathOf } from './epubjs';
import type { EpubBook } from './epubTypes';
import { bookLocations } from './locations/bookLocations';
import { generateLocations } from './locations/generateLocations';
import { locationsJob } from './locations/locationsJob';
import { charsPerLocation, openEpubBook } from './book/openEpubBook';
import { duplicatedSectionBook } from '../../../tests/fixtures/epub/zipBombs';

const fixtureDir = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/epub');

interface ManifestToc {
  id: string;
  label: string;
  href: string;
  children?: ManifestToc[];
}
interface ManifestBook {
  file: string;
  title: string;
  spine: string[];
  toc: ManifestToc[];
  currentChapter: Record<string, string | null>;
}

const manifest = JSON.parse(readFileSync(join(fixtureDir, 'manifest.json'), 'utf8')) as {
  books: ManifestBook[];
};

const loader = (book: EpubBook) => (path: string) => book.load(path);

function shape(items: TocItem[]): ManifestToc[] {
  return items.map(({ id, label, href, children }) => ({
    id: id as string,
    label,
    href: href as string,
    ...(children ? { children: shape(children) } : {}),
  }));
}

describe.each(manifest.books)('$file', (entry) => {
  it('gives the title, the chapter list and the chapter of every section', async () => {
    const book = openEpubBook(new Uint8Array(readFileSync(join(fixtureDir, entry.file))));
    const metadata = await book.loaded.metadata;
    expect(metadata.title).toBe(entry.title);

    const toc = normalizeEpubToc((await book.loaded.navigation).toc, () => undefined);
    expect(shape(toc)).toEqual(entry.toc);

    const map = buildHrefToTocId(toc);
    for (const [index, href] of entry.spine.entries()) {
      const section = book.spine.get(String(index))!;
      expect(section?.href).toBe(href);
      expect(book.spine.get(href)).toBe(section);
      expect(findChapterId(map, href, true)).toBe(entry.currentChapter[href]);
      // Every section loads as epub.js loads it for display and for locations.
      const body = (await section.load(loader(book))).ownerDocument.body;
      expect(body.textContent?.trim()).not.toBe('');
    }
    // Destroyed once epub.js has finished its own opening steps.
    await book.opened;
    book.destroy();
  });
});

describe('locations', () => {
  const books: [string, () => Uint8Array][] = [
    ...readdirSync(fixtureDir)
      .filter((name) => name.endsWith('.epub'))
      .map((name): [string, () => Uint8Array] => [name, () => new Uint8Array(readFileSync(join(fixtureDir, name)))]),
    ['a section name the zip lists twice', duplicatedSectionBook],
  ];

  it.each(books)('%s: read from the bytes as epub.js reads them from its documents', async (_name, bookBytes) => {
    const bytes = bookBytes();
    const book = openEpubBook(bytes);
    await book.ready;
    const sections = book.spine.spineItems.filter((section) => section.linear);
    const theirs: string[][] = [];
    for (const section of sections) {
      theirs.push(book.locations.parse(await section.load(loader(book)), section.cfiBase, charsPerLocation));
      section.unload();
    }
    const ours = bookLocations(
      locationsJob(
        bytes,
        sections.map((section) => ({ file: zipPathOf(section.url!)!, base: writtenCfiBase(section.cfiBase) })),
        charsPerLocation,
      ),
    );
    expect(ours).toEqual(theirs);
    expect(theirs.flat().length).toBeGreaterThan(0);

    // Where no worker runs, epub.js's own parser gives the book the same locations.
    await generateLocations(book, bytes, charsPerLocation, new AbortController().signal);
    expect(JSON.parse(book.locations.save())).toEqual(theirs.flat());
    book.destroy();
  });
});
