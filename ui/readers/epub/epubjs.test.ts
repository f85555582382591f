// @vitest-environment jsdom
// The adapter against the pinned epub.js: every internal the reader reaches is there, and
// every file the book reads passes through the reader's own archive reads.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Book } from 'epubjs';
import Archive from 'epubjs/src/archive';
import mime from 'epubjs/src/utils/mime';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bombBook, bombSections } from '../../../tests/fixtures/epub/zipBombs';
import { bookFiles } from './book/bookArchive';
import { openEpubBook, renditionSettings } from './book/openEpubBook';
import { compareCfis, openBook, writtenCfiBase, type BookFiles } from './epubjs';

const fixture = (name: string) => new Uint8Array(readFileSync(join(__dirname, '../../../tests/fixtures/epub', name)));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the epub.js adapter', () => {
  it('finds each internal it reaches in the pinned version', async () => {
    // What the adapter replaces and what it leaves epub.js to call.
    for (const method of ['unarchive', 'loadNavigation', 'resolve', 'destroy'] as const) {
      expect(typeof (Book.prototype as unknown as Record<string, unknown>)[method], method).toBe('function');
    }
    const archiveMethods = [
      'getText',
      'getBlob',
      'getBase64',
      'handleResponse',
      'request',
      'createUrl',
      'revokeUrl',
      'destroy',
    ] as const;
    for (const method of archiveMethods) expect(typeof Archive.prototype[method], method).toBe('function');
    expect(mime.lookup('EPUB/a.svg')).toBe('image/svg+xml');
    expect(writtenCfiBase('/6/4[chapter]')).toBe('/6/4[chapter]');
    expect(compareCfis('epubcfi(/6/2!/4/2/1:0)', 'epubcfi(/6/4!/4/2/1:0)')).toBeLessThan(0);
    expect(compareCfis('epubcfi(/6/4!/4/2/1:5)', 'epubcfi(/6/4!/4/2/1:5)')).toBe(0);

    const book = openEpubBook(fixture('garden.epub'));
    await book.opened;
    expect(book.packaging).toMatchObject({
      navPath: false,
      ncxPath: 'toc.ncx',
      uniqueIdentifier: expect.stringMatching(/^urn:uuid:/),
    });
    const withNav = openEpubBook(bombBook('Navigation'));
    await withNav.opened;
    expect(withNav.packaging?.navPath).toBe('nav.xhtml');
    withNav.destroy();
    expect(Object.keys(book.spine.spineByHref).length).toBeGreaterThan(0);
    expect(book.spine.spineItems.length).toBeGreaterThan(0);
    for (const section of book.spine.spineItems) {
      expect(section).toMatchObject({
        href: expect.any(String),
        url: expect.any(String),
        cfiBase: expect.any(String),
        linear: expect.any(Boolean),
      });
      for (const method of ['load', 'unload', 'prev'] as const) expect(typeof section[method]).toBe('function');
    }
    for (const method of ['parse', 'load', 'save', 'length', 'locationFromCfi', 'request'] as const) {
      expect(typeof book.locations[method], method).toBe('function');
    }
    expect(await book.load('toc.ncx')).toBeInstanceOf(Document);

    const area = document.createElement('div');
    document.body.appendChild(area);
    const rendition = book.renderTo(area, renditionSettings);
    // The manager is attached to the area before any page is laid out (which jsdom cannot do).
    await vi.waitFor(() => expect(rendition.manager?.container).toBeDefined());
    expect(typeof rendition.manager?.scrollTo).toBe('function');
    expect(rendition.manager?.layout.delta).toEqual(expect.any(Number));
    expect(rendition.manager?.container.scrollWidth).toEqual(expect.any(Number));
    book.destroy();
  });

  it('leaves no listener of its rendition on the window once the book is destroyed', async () => {
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    const book = openEpubBook(fixture('garden.epub'));
    await book.opened;
    const area = document.createElement('div');
    document.body.appendChild(area);
    const rendition = book.renderTo(area, renditionSettings);
    await vi.waitFor(() => expect(rendition.manager?.container).toBeDefined());
    expect(added.mock.calls.map(([type]) => type)).toContain('resize');
    book.destroy();
    area.remove();
    const left = added.mock.calls.filter(
      ([type, listener]) => !removed.mock.calls.some(([gone, same]) => gone === type && same === listener),
    );
    expect(left.map(([type]) => type)).toEqual([]);
  });

  it('reads every file of the book through the book files, none through epub.js’s zip', async () => {
    const original = (['getText', 'getBlob', 'getBase64'] as const).map((method) =>
      vi.spyOn(Archive.prototype, method),
    );
    const bytes = bombBook('Whole Book');
    const read: string[] = [];
    const recorded = (files: BookFiles | null): BookFiles | null =>
      files && {
        text: (path) => (read.push(path), files.text(path)),
        blob: (path, type) => (read.push(path), files.blob(path, type)),
      };
    const book = openBook(
      (opened) => recorded(bookFiles(bytes, opened)),
      async () => [],
    );
    await book.opened;
    for (const section of book.spine.spineItems) await section.load((path) => book.load(path));

    expect(new Set(read)).toEqual(
      new Set([
        'META-INF/container.xml',
        'META-INF/com.apple.ibooks.display-options.xml',
        'EPUB/package.opf',
        'EPUB/nav.xhtml',
        'EPUB/bomb.png',
        'EPUB/style.css',
        ...bombSections.map((section) => `EPUB/${section.file}`),
      ]),
    );
    for (const spy of original) expect(spy).not.toHaveBeenCalled();
    book.destroy();
  });
  it('revokes every object URL the book made for its files and style sheets when it is destroyed', async () => {
    let made = 0;
    const created = vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:app://localhost/${++made}`);
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    try {
      const book = openEpubBook(bombBook('Whole Book'));
      await book.opened;
      const urls = created.mock.results.map((result) => result.value as string);
      // The image and the style sheet, and the style sheet's rewritten copy.
      expect(urls.length).toBeGreaterThanOrEqual(3);
      book.destroy();
      // epub.js's own destroy also hands its paths to revokeObjectURL, which does nothing with them.
      const revokedUrls = revoked.mock.calls.map(([url]) => url).filter((url) => url.startsWith('blob:'));
      expect(new Set(revokedUrls)).toEqual(new Set(urls));
    } finally {
      created.mockRestore();
      revoked.mockRestore();
    }
  });
});
