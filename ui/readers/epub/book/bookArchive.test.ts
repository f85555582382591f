// @vitest-environment jsdom
// Archive bombs opened by the real epub.js over the book's files: a file past its bound (or none)
// counts as missing, and the rest of the book reads.
import { describe, expect, it } from 'vitest';
import {
  archiveBombs,
  bombEntry,
  bombSections,
  bookWithout,
  deflateBomb,
  rawZip,
} from '../../../../tests/fixtures/epub/zipBombs';
import { bookFiles, unreadableSection } from './bookArchive';
import { openEpubBook } from './openEpubBook';

const headings = async (bytes: Uint8Array) => {
  const book = openEpubBook(bytes);
  await book.opened;
  const found: string[] = [];
  for (const section of book.spine.spineItems) {
    const root = await section.load((path) => book.load(path));
    found.push(root.ownerDocument.querySelector('h1, p')?.textContent ?? '');
  }
  book.destroy();
  return found;
};

describe('a book whose file is an archive bomb, or missing', () => {
  it.each(archiveBombs.filter((bomb) => bomb.target === 'section'))(
    '$trick: that section says it could not be read',
    async ({ bytes }) => {
      expect(await headings(bytes())).toEqual(
        bombSections.map((s) => (s.file === 'bomb.xhtml' ? unreadableSection : s.heading)),
      );
    },
  );

  it('a section the zip does not hold: it says it could not be read', async () => {
    expect(await headings(bookWithout('EPUB/bomb.xhtml'))).toEqual(
      bombSections.map((s) => (s.file === 'bomb.xhtml' ? unreadableSection : s.heading)),
    );
  });

  it.each(archiveBombs.filter((bomb) => bomb.target === 'image'))('$trick: every section reads', async ({ bytes }) => {
    expect(await headings(bytes())).toEqual(bombSections.map((s) => s.heading));
  });

  it.each(archiveBombs.filter((bomb) => bomb.target === 'package'))(
    '$trick: the book fails to open',
    async ({ bytes }) => {
      const book = openEpubBook(bytes());
      await expect(new Promise((resolve) => book.on('openFailed', resolve))).resolves.toBeInstanceOf(Error);
    },
  );
});

describe('the files kept as blobs', () => {
  it('grow beyond their stored size by at most the book’s allowance, all together', async () => {
    const mib = 1024 * 1024;
    const names = ['a', 'b', 'c', 'd', 'e'].map((name) => `EPUB/${name}.png`);
    const files = bookFiles(
      rawZip(names.map((name) => bombEntry(name, mib))),
      { spine: { spineItems: [] } },
      3.5 * mib,
    )!;
    // Asked for all at once, as epub.js asks for a book's resources.
    const blobs = await Promise.all(names.map((name) => files.blob(name, 'image/png')));
    const size = deflateBomb(mib).size;
    expect(blobs.map((blob) => blob!.size)).toEqual([size, size, size, 0, 0]);
  });
});
