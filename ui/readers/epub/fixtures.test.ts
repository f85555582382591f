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
import { EpubCFI } from 'epubjs';
import { bookLocations } from './locations/bookLocations';
import type { EpubBook } from './epubTypes';
import { generateLocations } from './locations/generateLocations';
import { locationsJob } from './locations/locationsJob';
import { charsPerLocation, openEpubBook } from './book/openEpubBook';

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

interface LoadableSection {
  href?: string;
  load(request: (path: string) => Promise<unknown>): Promise<Element>;
}

interface LocatedFixture {
  ready: Promise<unknown>;
  spine: { spineItems: (LoadableSection & { url: string; cfiBase: string; linear: boolean; unload(): void })[] };
  locations: { parse(contents: Element, cfiBase: string, chars: number): string[] };
  destroy(): void;
}

const loader = (book: unknown) => {
  const internals = book as { load(path: string): Promise<unknown> };
  return (path: string) => internals.load(path);
};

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
      const section = book.spine.get(String(index)) as LoadableSection;
      expect(section?.href).toBe(href);
      expect(book.spine.get(href)).toBe(section);
      expect(findChapterId(map, href, true)).toBe(entry.currentChapter[href]);
      // Every section loads as epub.js loads it for display and for locations.
      const body = (await section.load(loader(book))).ownerDocument.body;
      expect(body.textContent?.trim()).not.toBe('');
    }
    // Destroyed once epub.js has finished its own opening steps.
    await (book as unknown as { opened: Promise<unknown> }).opened;
    book.destroy();
  });
});

describe('locations', () => {
  const books = readdirSync(fixtureDir).filter((name) => name.endsWith('.epub'));

  it.each(books)('%s: read from the bytes as epub.js reads them from its documents', async (name) => {
    const bytes = new Uint8Array(readFileSync(join(fixtureDir, name)));
    const book = openEpubBook(bytes) as unknown as LocatedFixture;
    await book.ready;
    const sections = book.spine.spineItems.filter((section) => section.linear);
    const theirs: string[][] = [];
    for (const section of sections) {
      theirs.push(book.locations.parse(await section.load(loader(book)), section.cfiBase, charsPerLocation));
      section.unload();
    }
    const writer = new EpubCFI() as unknown as {
      parseComponent(c: string): unknown;
      segmentString(s: unknown): string;
    };
    const ours = bookLocations(
      locationsJob(
        bytes,
        sections.map((section) => ({
          file: decodeURIComponent(section.url.slice(1)),
          base: writer.segmentString(writer.parseComponent(section.cfiBase)),
        })),
        charsPerLocation,
      ),
    );
    expect(ours).toEqual(theirs);
    expect(theirs.flat().length).toBeGreaterThan(0);

    // Where no worker runs, epub.js's own parser gives the book the same locations.
    await generateLocations(book as unknown as EpubBook, bytes, charsPerLocation, new AbortController().signal);
    expect((book.locations as unknown as { _locations: string[] })._locations).toEqual(theirs.flat());
    book.destroy();
  });
});
