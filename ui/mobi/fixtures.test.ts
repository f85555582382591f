// The calibre-made books in tests/fixtures/mobi, with libmobi's mobitool as the oracle.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { MobiBook, openMobiBook, type MobiChapter } from './index';

const dir = join(__dirname, '../../tests/fixtures/mobi');
const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')) as Record<
  string,
  {
    compression: number;
    isKf8: boolean;
    sections: number;
    toc: unknown[];
    cover?: string | null;
    imageInChapter?: number;
    texts: string[];
  }
>;
const names = Object.keys(manifest);

/** Markup's text: tags dropped, white space runs as one space, the usual entities read. */
const plainText = (html: string) =>
  html
    .replace(/<[^>]*>/g, ' ')
    .replace(/&amp;/g, '&')
    .replace(/\s+/g, ' ')
    .trim();

const hasMobitool = (() => {
  try {
    execFileSync('mobitool', ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();
if (!hasMobitool) console.warn('mobitool is not installed (Debian package libmobi-tools): oracle checks skipped');

const books = new Map<string, MobiBook>();
beforeAll(async () => {
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:fixture');
  for (const name of names) books.set(name, await openMobiBook(new Uint8Array(readFileSync(join(dir, name)))));
});
afterAll(() => vi.restoreAllMocks());

describe.each(names)('%s', (name) => {
  const expected = manifest[name];

  it('shows what the manifest says', () => {
    const book = books.get(name)!;
    expect(book.mobiFile.palmdocHeader.compression).toBe(expected.compression);
    expect(book.mobiFile.isKf8).toBe(expected.isKf8);
    expect(book.getSpine()).toHaveLength(expected.sections);
    expect(book.getToc()).toEqual(expected.toc);
    if (expected.cover !== undefined) expect(book.mobiFile.getCoverImage()?.type ?? null).toBe(expected.cover);
    if (expected.imageInChapter !== undefined) {
      expect(book.loadChapter(expected.imageInChapter)!.html).toMatch(/<img src="blob:fixture"/);
      expect(book.mobiFile.loadResource(0).type).toBe('image/jpeg');
    }
    for (const chapter of book.getSpine()) expect(chapter.text).not.toContain('\ufffd');
  });

  it('keeps the text of the book, every reference resolved', () => {
    const book = books.get(name)!;
    const html = book.getSpine().map((chapter) => book.loadChapter(chapter.id)!.html);
    const text = plainText(html.join(' '));
    for (const phrase of expected.texts) expect(text).toContain(phrase);
    for (const markup of html) expect(markup).not.toMatch(/kindle:(embed|pos)/);
  });

  it('gives its first sections from its first records as the whole book has them', async () => {
    const spine = books.get(name)!.getSpine();
    for (const minBytes of [1, 3000, Infinity]) {
      let chapters: readonly MobiChapter[] = [];
      await MobiBook.open(new Uint8Array(readFileSync(join(dir, name))), {
        minBytes,
        show: async (_, lead) => {
          chapters = lead;
          return false;
        },
      });
      if (expected.isKf8) expect(chapters).toEqual([]);
      else expect(chapters).toEqual(spine.slice(0, Math.max(chapters.length, 1)));
      if (minBytes === Infinity && !expected.isKf8) expect(chapters).toHaveLength(spine.length - 1);
    }
  });

  it.skipIf(!hasMobitool)('agrees with mobitool on metadata', () => {
    const out = execFileSync('mobitool', [join(dir, name)], { encoding: 'utf8' });
    const field = (label: string) => new RegExp(`^${label}: (.*)$`, 'm').exec(out)?.[1];
    const meta = books.get(name)!.getMetadata();
    expect(meta.title).toBe(field('Title'));
    expect(meta.author.join('; ')).toBe(field('Author') ?? '');
    expect(meta.subject.join('; ')).toBe(field('Subject') ?? '');
    expect(meta.publisher).toBe(field('Publisher') ?? '');
    expect(meta.description).toBe(field('Description') ?? '');
    expect(meta.published).toBe(field('Publishing date') ?? '');
    expect(meta.contributor.join('; ')).toBe(field('Contributor') ?? '');
    expect(meta.language).toBe(/^Language: (\S+)/m.exec(out)?.[1]);
  });

  // A KF8 book is compared with the files mobitool rebuilds, an older book with its raw text dump.
  it.skipIf(!hasMobitool)("agrees with mobitool's sections", () => {
    if (expected.isKf8) compareWithRebuiltParts();
    else compareWithTextDump();
  });

  function compareWithTextDump(): void {
    withMobitool(['-7', '-d'], (out) => {
      const rawml = readFileSync(
        join(
          out,
          readdirSync(out).find((f) => f.endsWith('.rawml'))!,
        ),
      );
      const marks = rawml.toString('latin1').match(/<[\t\n\v\f\r \xa0]*(mbp:)?pagebreak[^>]*>/gi) ?? [];
      const spine = books.get(name)!.getSpine();
      expect(spine).toHaveLength(marks.length + 1);
      const total = spine.reduce((n, c) => n + c.size, 0) + marks.reduce((n, m) => n + m.length, 0);
      expect(total).toBe(rawml.length);
      for (const chapter of spine.slice(1)) {
        expect(rawml.subarray(chapter.start, chapter.start + 20).toString('latin1')).toMatch(/^<(mbp:)?pagebreak/i);
      }
    });
  }

  function compareWithRebuiltParts(): void {
    withMobitool(['-s'], (out) => {
      const dir = join(out, readdirSync(out)[0]);
      const parts = readdirSync(dir)
        .filter((f) => /^part\d+\.html$/.test(f))
        .sort();
      const spine = books.get(name)!.getSpine();
      expect(spine).toHaveLength(parts.length);
      parts.forEach((part, k) => {
        const body = /<body[^>]*>([\s\S]*)<\/body>/.exec(readFileSync(join(dir, part), 'utf8'))![1];
        expect(plainText(spine[k].text.replace(/<style>[^<]*<\/style>/g, ''))).toBe(plainText(body));
      });
    });
  }

  function withMobitool(options: string[], check: (out: string) => void): void {
    const out = mkdtempSync(join(tmpdir(), 'mobi-oracle-'));
    try {
      execFileSync('mobitool', [...options, '-o', out, join(dir, name)], { stdio: 'ignore' });
      check(out);
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  }
});
