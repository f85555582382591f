// @vitest-environment jsdom
// The fixture books opened by the real epub.js (parsing only: jsdom cannot lay out pages).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import type { TocItem } from '../contract';
import { buildHrefToTocId } from './buildHrefToTocId';
import { findChapterId } from './chapterLookup';
import { normalizeEpubToc } from './normalizeEpubToc';
import ePub from 'epubjs';
import { openEpubBook } from './openEpubBook';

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
  it('are the ones epub.js makes at its own pace, made without its waits once a page is shown', async () => {
    const bytes = new Uint8Array(readFileSync(join(fixtureDir, 'lighthouse.epub')));
    const made = async (book: ReturnType<typeof openEpubBook>) => {
      await book.ready;
      // What a rendition that has shown a page holds.
      (book as unknown as { rendition: unknown }).rendition = { location: { start: {} }, destroy: () => undefined };
      const locations = (await book.locations.generate(1600)) as string[];
      book.destroy();
      return locations;
    };
    const ours = await made(openEpubBook(bytes));
    const theirs = await made(ePub(bytes.slice().buffer) as unknown as ReturnType<typeof openEpubBook>);
    expect(ours.length).toBeGreaterThan(10);
    expect(ours).toEqual(theirs);
  });
});
