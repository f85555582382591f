// The opened book: sections, their markup, resources, cover and table of contents.
import {
  chapterAtPosition,
  findTocChapter as findGuideTocChapter,
  parseNavMap as parseGuideNavMap,
  readGuideToc,
} from './guide';
import type { TocEntry } from './guide';
import { assembleKf8, bodyOf, kf8Section, kindleEmbedPattern, rewritePositions } from './kf8';
import { concatBytes } from './fields';
import { fileNameOf, MobiFile, readInputBytes, type MobiInput, type MobiMetadata } from './mobiFile';
import { rewriteTags } from './tags';
import type { XmlRecord } from './xml';

export interface MobiChapter {
  id: string;
  text: string;
  start: number;
  end?: number;
  size: number;
  /** A part of a long stretch of text that goes on from the section before, not a chapter of its own. */
  continues?: boolean;
}

interface LoadedChapter {
  html: string;
  css: { href?: string }[];
}

// A page-break mark: "<", white space (including 0xA0), an optional "mbp:", "pagebreak",
// anything but ">" and ">"; ASCII letters in either case.
const LT = 0x3c;
const GT = 0x3e;
const markSpace = new Set([0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20, 0xa0]);
const mbpPrefix = [0x6d, 0x62, 0x70]; // "mbp", then ":"
const pagebreakWord = [0x70, 0x61, 0x67, 0x65, 0x62, 0x72, 0x65, 0x61, 0x6b]; // "pagebreak"

/** Whether the lower-case ASCII `letters` stand at `at`, in either case. */
function lettersAt(bytes: Uint8Array, at: number, letters: readonly number[]): boolean {
  if (at + letters.length > bytes.length) return false;
  for (let k = 0; k < letters.length; k++) {
    if ((bytes[at + k] | 0x20) !== letters[k]) return false;
  }
  return true;
}

/** A pause between the steps of opening a big book, in which the page handles its events. */
function letPageRun(): Promise<void> {
  // A message is a task of its own, as a timer is, without a timer's delay.
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Object URL of an in-memory copy of the bytes. */
function makeObjectUrl(bytes: Uint8Array, type: string, _name?: string, _dir?: string): string {
  return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }));
}

/** Start and end of every page-break mark, in order. */
export function findPageBreaks(bookText: Uint8Array): [start: number, end: number][] {
  const marks: [number, number][] = [];
  for (let lt = bookText.indexOf(LT); lt >= 0; lt = bookText.indexOf(LT, lt + 1)) {
    let at = lt + 1;
    while (at < bookText.length && markSpace.has(bookText[at])) at++;
    if (lettersAt(bookText, at, mbpPrefix) && bookText[at + 3] === 0x3a) at += 4;
    if (!lettersAt(bookText, at, pagebreakWord)) continue;
    const gt = bookText.indexOf(GT, at + pagebreakWord.length);
    // No ">" is left for this mark, nor for any later one.
    if (gt < 0) break;
    marks.push([lt, gt + 1]);
    lt = gt;
  }
  return marks;
}

/** Sections split at every mark; later ones are merged to a size. */
const unmergedSections = 4096;
const mergedSectionBytes = 4096;

/** A longer stretch between marks is cut into parts of about this size, each a section of its own. */
const maxSectionBytes = 128 * 1024;
const paragraphOpen = [0x3c, 0x70]; // "<p"

/**
 * The marks, with an empty one added where a stretch between two marks runs past
 * `maxSectionBytes`: before the first paragraph start ("<p" and a space, "/" or ">") after each
 * such length, so that no section is laid out whole at a cost its size has no bound for.
 */
function withPartStarts(marks: [number, number][], bookText: Uint8Array): [number, number][] {
  const out: [number, number][] = [];
  let from = 0;
  const cut = (to: number) => {
    for (let at = from + maxSectionBytes; at < to;) {
      let p = bookText.indexOf(LT, at);
      while (
        p >= 0 &&
        p < to &&
        !(lettersAt(bookText, p, paragraphOpen) && [0x20, 0x2f, 0x3e].includes(bookText[p + 2]))
      ) {
        p = bookText.indexOf(LT, p + 1);
      }
      if (p < 0 || p >= to) return;
      out.push([p, p]);
      at = p + maxSectionBytes;
    }
  };
  for (const mark of marks) {
    cut(mark[0]);
    out.push(mark);
    from = mark[1];
  }
  cut(bookText.length);
  return out;
}

/** How much of the text `leadingChapters` reads at most for its sections. */
const leadLimit = 1 << 20;

const recindexSource = /recindex=["']?(\d+)["']?/;
const mediarecindexSource = /mediarecindex=["']?(\d+)["']?/;
const fileposSource = /filepos=["']?(\d+)["']?/;

export class MobiBook {
  file: MobiInput;
  fileArrayBuffer!: ArrayBuffer;
  mobiFile!: MobiFile;
  fileName: string;
  chapters: MobiChapter[] = [];
  idToChapter = new Map<number, MobiChapter>();
  toc: TocEntry[] = [];
  resourceSaveDir: string;
  chapterCache = new Map<number, LoadedChapter>();
  resourceCache = new Map<string, string>();
  recindexReg = recindexSource;
  mediarecindexReg = mediarecindexSource;
  fileposReg = fileposSource;

  constructor(file: MobiInput, resourceSaveDir = './images') {
    this.file = file;
    this.resourceSaveDir = resourceSaveDir;
    this.fileName = fileNameOf(file);
  }

  async innerLoadFile(): Promise<void> {
    this.fileArrayBuffer = await readInputBytes(this.file);
    this.mobiFile = new MobiFile(this.fileArrayBuffer);
  }

  async innerInit(): Promise<void> {
    const { numTextRecords } = this.mobiFile.palmdocHeader;
    if (numTextRecords === 0) throw new Error('MOBI book has no text records');
    const bookText = await this.mobiFile.loadText(letPageRun);
    await letPageRun();

    if (this.mobiFile.kf8Header) {
      this.chapters = this.kf8Chapters(bookText);
      this.idToChapter = new Map(this.chapters.map((chapter, k) => [k, chapter]));
      return;
    }

    const { chapters, head } = this.pageSections(bookText, true);
    await letPageRun();
    this.chapters = chapters;
    this.idToChapter = new Map(chapters.map((chapter, k) => [k, chapter]));
    this.toc = await readGuideToc(head, chapters);
  }

  /**
   * The sections between the text's page-break marks, with the first one's "<body>" and what
   * comes before it taken off as the head. When `bookText` is only the start of the text
   * (`whole` false), just the sections that end inside it, which are those of the whole text.
   */
  private pageSections(bookText: Uint8Array, whole: boolean): { chapters: MobiChapter[]; head: string } {
    const marks = withPartStarts(findPageBreaks(bookText), bookText);
    const chapters: MobiChapter[] = [];
    const count = whole ? marks.length + 1 : marks.length;
    let sectionStart = 0;
    let opener = 0;
    let pieces: string[] = [];
    let size = 0;
    let openedByPart = false;
    for (let k = 0; k < count; k++) {
      const next = marks[k];
      const sectionEnd = next ? next[0] : bookText.length;
      if (sectionEnd > sectionStart) pieces.push(this.mobiFile.decode(bookText.subarray(sectionStart, sectionEnd)));
      size += sectionEnd - sectionStart;
      if (next) sectionStart = next[1];
      // Past the first `unmergedSections`, neighbouring sections merge (the marks between them
      // dropped) until they span `mergedSectionBytes` of the text: the count stays bounded by
      // the text's size, and a part of the text always splits the same way.
      const merging = chapters.length >= unmergedSections && sectionEnd - opener < mergedSectionBytes;
      if (merging && next) continue;
      const chapter: MobiChapter = { id: String(chapters.length), text: pieces.join(''), start: opener, size };
      if (openedByPart) chapter.continues = true;
      if (next) {
        chapter.end = next[0];
        opener = next[0];
        openedByPart = next[0] === next[1];
      }
      chapters.push(chapter);
      pieces = [];
      size = 0;
    }
    if (chapters.length === 0) return { chapters, head: '' };

    if (whole) {
      const last = chapters[chapters.length - 1];
      const bodyEnd = last.text.indexOf('</body>');
      if (bodyEnd >= 0) last.text = last.text.slice(0, bodyEnd);
    }
    const first = chapters[0];
    const bodyStart = first.text.indexOf('<body>');
    // Without a plain "<body>" the whole first section serves as the head.
    const head = bodyStart >= 0 ? first.text.slice(0, bodyStart) : first.text;
    if (bodyStart >= 0) first.text = first.text.slice(bodyStart + '<body>'.length);
    return { chapters, head };
  }

  /**
   * The first sections of a book whose headers are read but which is not yet opened whole:
   * those that end inside its first text records, read until these sections hold at least
   * `minBytes` of text or `leadLimit` bytes are read. They are what `innerInit` will make of
   * the book's start, so that they can be shown while it runs. None for a KF8 book.
   */
  leadingChapters(minBytes: number): MobiChapter[] {
    if (this.mobiFile.kf8Header) return [];
    const { numTextRecords } = this.mobiFile.palmdocHeader;
    const records: Uint8Array[] = [];
    let size = 0;
    let wanted = minBytes;
    for (let k = 0; k < numTextRecords; k++) {
      records.push(this.mobiFile.loadTextBuffer(k));
      size += records[k].length;
      const last = k + 1 === numTextRecords || size >= leadLimit;
      if (size < wanted && !last) continue;
      const { chapters } = this.pageSections(concatBytes(records), false);
      if (last || chapters.reduce((sum, chapter) => sum + chapter.size, 0) >= minBytes) return chapters;
      wanted = size * 2;
    }
    return [];
  }

  /** One section per KF8 file (`kf8Section`), with links into the book as "filepos:". */
  private kf8Chapters(bookText: Uint8Array): MobiChapter[] {
    const { files, flow, position } = assembleKf8(this.mobiFile, bookText);
    const flowText = (index: number) => {
      const bytes = flow(index);
      return bytes && this.mobiFile.decode(bytes);
    };
    const usedFlows = new Set<number>();
    const markups = files.map((file) => this.mobiFile.decode(file.bytes));
    if (!markups.some((markup) => /\S/.test(bodyOf(markup))))
      throw new Error('Cannot assemble KF8 book: its files hold no text');
    return files.map((file, k) => {
      const chapter: MobiChapter = {
        id: String(k),
        text: rewritePositions(kf8Section(markups[k], flowText, usedFlows), position),
        start: file.start,
        size: file.bytes.length,
      };
      if (k + 1 < files.length) chapter.end = files[k + 1].start;
      return chapter;
    });
  }

  getMetadata(): MobiMetadata {
    return this.mobiFile.getMetadata();
  }

  getSpine(): MobiChapter[] {
    return this.chapters;
  }

  getToc(): TocEntry[] {
    return this.toc;
  }

  getFileInfo(): { fileName: string } {
    return { fileName: this.fileName };
  }

  findTocChapter(head: string): MobiChapter | undefined {
    return findGuideTocChapter(head, this.chapters);
  }

  parseNavMap(records: readonly XmlRecord[], entries: TocEntry[]): void {
    parseGuideNavMap(records, entries);
  }

  loadChapter(id: string | number): LoadedChapter | undefined {
    const digits = /^\s*(\d+)/.exec(String(id));
    if (!digits) return undefined;
    const number = parseInt(digits[1], 10);
    const cached = this.chapterCache.get(number);
    if (cached) return cached;
    const chapter = this.idToChapter.get(number);
    if (!chapter) return undefined;
    const loaded = this.replace(chapter.text);
    this.chapterCache.set(number, loaded);
    return loaded;
  }

  /**
   * The three markup passes: images, audio and video, links. A resource that cannot be loaded
   * leaves out only what needs it: an image tag goes, a media source or poster is not set.
   */
  replace(text: string): LoadedChapter {
    let html = rewriteTags(text, ['<img'], (tag) => {
      const m = this.recindexReg.exec(tag);
      if (!m) return tag;
      const url = this.resourceUrl(m[1]);
      if (url === undefined) return '';
      return replaceAt(
        tag,
        m,
        `src="${url}"${this.mobiFile.kf8Header || isGlyphImage(tag) || /\sstyle\s*=/i.test(tag) ? '' : ` style="${blockImageStyle}"`}`,
      );
    });
    html = rewriteTags(html, ['<video', '<audio'], (tag) => {
      let out = tag;
      const media = this.mediarecindexReg.exec(out);
      if (media) out = replaceAt(out, media, attributeOf('src', this.resourceUrl(media[1])));
      const poster = this.recindexReg.exec(out);
      if (poster) out = replaceAt(out, poster, attributeOf('poster', this.resourceUrl(poster[1])));
      return out;
    });
    html = rewriteTags(html, ['<a'], (tag) => {
      const m = this.fileposReg.exec(tag);
      return m ? replaceAt(tag, m, `href="filepos:${m[1]}"`) : tag;
    });
    // KF8 markup names its images by resource number.
    if (this.mobiFile.kf8Header) {
      html = html.replace(kindleEmbedPattern, (_, digits: string) => this.resourceUrl(parseInt(digits, 32)) ?? '');
    }
    return { html, css: [] };
  }

  /** `loadResource`, or undefined when the book holds no such resource. */
  private resourceUrl(n: string | number): string | undefined {
    try {
      return this.loadResource(n);
    } catch {
      return undefined;
    }
  }

  /** Object URL of resource `n` (counted from 1), made once. */
  loadResource(n: string | number): string {
    const number = typeof n === 'number' ? n : parseInt(n, 10);
    const key = String(number);
    const cached = this.resourceCache.get(key);
    if (cached !== undefined) return cached;
    const { type, raw } = this.mobiFile.loadResource(number - 1);
    const url = makeObjectUrl(raw, type, key, this.resourceSaveDir);
    this.resourceCache.set(key, url);
    return url;
  }

  getCoverImage(): string {
    const cached = this.resourceCache.get('cover');
    if (cached !== undefined) return cached;
    const cover = this.mobiFile.getCoverImage();
    if (!cover) return '';
    const url = makeObjectUrl(cover.raw, cover.type, 'cover', this.resourceSaveDir);
    this.resourceCache.set('cover', url);
    return url;
  }

  resolveHref(href: string): { id: string; selector: string } | undefined {
    const m = /filepos:(\d+)/.exec(href);
    if (!m) return undefined;
    const chapter = chapterAtPosition(this.chapters, parseInt(m[1], 10));
    if (!chapter) return undefined;
    return { id: chapter.id, selector: `[id="filepos:${m[1]}"]` };
  }

  destroy(): void {
    revokeAll(this.resourceCache);
  }
}

function revokeAll(resourceCache: Map<string, string>): void {
  for (const url of resourceCache.values()) URL.revokeObjectURL(url);
  resourceCache.clear();
}

/**
 * What `destroy` does, holding nothing of the book but its object URLs: a caller done with the
 * book's text keeps this, and the text, the file's bytes and the markup can go.
 */
export function resourceRevoker(book: MobiBook): () => void {
  const { resourceCache } = book;
  return () => revokeAll(resourceCache);
}

/**
 * A MOBI 6 image stands on a line of its own, its caption under it, unless the book sizes it
 * as a glyph within the text (a height of a line or two) or styles it itself.
 */
const blockImageStyle = 'display: block';
const glyphHeightPx = 32;

function isGlyphImage(tag: string): boolean {
  const height = /\sheight\s*=\s*["']?(\d+)(em)?/i.exec(tag);
  if (!height) return false;
  return height[2] ? Number(height[1]) <= 2 : Number(height[1]) <= glyphHeightPx;
}

/** The attribute naming `url`, or nothing without one. */
function attributeOf(name: string, url: string | undefined): string {
  return url === undefined ? '' : `${name}="${url}"`;
}

function replaceAt(text: string, match: RegExpExecArray, replacement: string): string {
  return text.slice(0, match.index) + replacement + text.slice(match.index + match[0].length);
}

/** Opens a MOBI book from its bytes or a file object. */
export async function openMobiBook(file: MobiInput, resourceSaveDir = './images'): Promise<MobiBook> {
  const book = new MobiBook(file, resourceSaveDir);
  await book.innerLoadFile();
  await book.innerInit();
  return book;
}
