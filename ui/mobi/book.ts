// The opened book: sections, their markup, resources, cover and table of contents.
import { chapterAtPosition, readGuideToc } from './guide';
import type { TocEntry } from './guide';
import { assembleKf8, bodyOf, kf8Section, kindleEmbedPattern, rewritePositions } from './kf8';
import { concatBytes } from './fields';
import { imageSize } from './imageSize';
import { fileNameOf, MobiFile, readInputBytes, type MobiInput, type MobiMetadata } from './mobiFile';
import { rewriteTags } from './tags';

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
function makeObjectUrl(bytes: Uint8Array, type: string): string {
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

/** Bytes `start` to `end` of the book's text. */
type TextReader = (start: number, end: number) => Uint8Array;

// Made apart from the code that holds the text, so that the reader does not hold it too.
function fileTextReader(file: MobiFile): TextReader {
  return (start, end) => file.textRange(start, end);
}

function leadTextReader(text: Uint8Array): TextReader {
  return (start, end) => text.subarray(start, end);
}

/**
 * A section whose text is decoded from its spans of the book's text each time it is read, and
 * so not held as a string: a 16-bit string of each section would take about twice the text's
 * size. Text set on it is kept instead.
 */
function decodedChapter(
  fields: Omit<MobiChapter, 'text'>,
  read: TextReader,
  spans: readonly [start: number, end: number][],
  decode: (bytes: Uint8Array) => string,
): MobiChapter {
  let kept: string | undefined;
  return {
    ...fields,
    get text() {
      return kept ?? spans.map(([start, end]) => decode(read(start, end))).join('');
    },
    set text(value: string) {
      kept = value;
    },
  };
}

/** KF8 files made into sections between two pauses of the opening. */
const pauseFiles = 2000;

/** How much of the text `leadingChapters` reads at most for its sections. */
const leadLimit = 1 << 20;

const recindexSource = /recindex=["']?(\d+)["']?/;
/** A KF8 image's source naming a resource ("kindle:embed:" and a base-32 number). */
const embedSource = /(?<=\s)src\s*=\s*["']?kindle:embed:([0-9A-Va-v]+)(?:\?mime=[\w+./-]*)?["']?/i;
const mediarecindexSource = /mediarecindex=["']?(\d+)["']?/;
const fileposSource = /filepos=["']?(\d+)["']?/;

/**
 * How an image of a section's markup names its resource when the view resolves it later, and
 * the aspect ratio its header gives ("width / height"), which holds its place until then.
 */
export const lazyImage = { resource: 'data-recindex', ratio: 'data-ratio' } as const;

/**
 * The first sections of a MOBI 6 book, shown while the rest of it opens: they end inside its
 * first text records and hold at least `minBytes` of text (fewer when the first records hold
 * no more).
 */
export interface LeadingSections {
  minBytes: number;
  /** Shows them; false when the book is no longer wanted, which ends the opening. */
  show: (book: MobiBook, chapters: readonly MobiChapter[]) => Promise<boolean>;
}

export class MobiBook {
  readonly fileName: string;
  readonly mobiFile: MobiFile;
  private sections: MobiChapter[] = [];
  private readonly idToChapter = new Map<number, MobiChapter>();
  private tocEntries: TocEntry[] = [];
  private readonly chapterCache = new Map<number, LoadedChapter>();
  private readonly resourceCache = new Map<string, string>();
  private readonly urls = new Set<string>();

  private constructor(file: MobiInput, bytes: ArrayBuffer) {
    this.fileName = fileNameOf(file);
    this.mobiFile = new MobiFile(bytes);
  }

  /**
   * Opens a book from its bytes or a file object. With `lead`, the first sections of a MOBI 6
   * book are shown before the rest is made, and the opening ends without a book when
   * `lead.show` says it is no longer wanted.
   */
  static async open(file: MobiInput): Promise<MobiBook>;
  static async open(file: MobiInput, lead: LeadingSections): Promise<MobiBook | undefined>;
  static async open(file: MobiInput, lead?: LeadingSections): Promise<MobiBook | undefined> {
    const book = new MobiBook(file, await readInputBytes(file));
    if (lead) {
      const chapters = book.leadingChapters(lead.minBytes);
      if (chapters.length > 0 && !(await lead.show(book, chapters))) return undefined;
    }
    await book.init();
    return book;
  }

  /** The sections in book order. */
  get chapters(): readonly MobiChapter[] {
    return this.sections;
  }

  /** The guide's table of contents; empty when the guide names none. */
  get toc(): readonly TocEntry[] {
    return this.tocEntries;
  }

  private async init(): Promise<void> {
    const { numTextRecords } = this.mobiFile.palmdocHeader;
    if (numTextRecords === 0) throw new Error('MOBI book has no text records');
    const bookText = await this.mobiFile.loadText(letPageRun);
    await letPageRun();

    if (this.mobiFile.kf8Header) {
      this.setChapters(await this.kf8Chapters(bookText));
      return;
    }

    const { chapters, head } = this.pageSections(bookText, true);
    await letPageRun();
    this.setChapters(chapters);
    this.tocEntries = await readGuideToc(head, chapters);
  }

  private setChapters(chapters: MobiChapter[]): void {
    this.sections = chapters;
    chapters.forEach((chapter, k) => this.idToChapter.set(k, chapter));
  }

  /**
   * The sections between the text's page-break marks, with the first one's "<body>" and what
   * comes before it taken off as the head. When `bookText` is only the start of the text
   * (`whole` false), just the sections that end inside it, which are those of the whole text.
   */
  private pageSections(bookText: Uint8Array, whole: boolean): { chapters: MobiChapter[]; head: string } {
    // The whole text is read again from the file's records, as the sections need it: only the
    // file is kept. The start of it is the lead's own, and goes with the lead.
    const read = whole ? fileTextReader(this.mobiFile) : leadTextReader(bookText);
    const marks = withPartStarts(findPageBreaks(bookText), bookText);
    const chapters: MobiChapter[] = [];
    const count = whole ? marks.length + 1 : marks.length;
    let sectionStart = 0;
    let opener = 0;
    let pieces: [start: number, end: number][] = [];
    let size = 0;
    let openedByPart = false;
    for (let k = 0; k < count; k++) {
      const next = marks[k];
      const sectionEnd = next ? next[0] : bookText.length;
      if (sectionEnd > sectionStart) pieces.push([sectionStart, sectionEnd]);
      size += sectionEnd - sectionStart;
      if (next) sectionStart = next[1];
      // Past the first `unmergedSections`, neighbouring sections merge (the marks between them
      // dropped) until they span `mergedSectionBytes` of the text: the count stays bounded by
      // the text's size, and a part of the text always splits the same way.
      const merging = chapters.length >= unmergedSections && sectionEnd - opener < mergedSectionBytes;
      if (merging && next) continue;
      const chapter = decodedChapter({ id: String(chapters.length), start: opener, size }, read, pieces, (bytes) =>
        this.mobiFile.decode(bytes),
      );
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
      // A section's text is decoded at each read: read once here.
      const last = chapters[chapters.length - 1];
      const lastText = last.text;
      const bodyEnd = lastText.indexOf('</body>');
      if (bodyEnd >= 0) last.text = lastText.slice(0, bodyEnd);
    }
    const first = chapters[0];
    const firstText = first.text;
    const bodyStart = firstText.indexOf('<body>');
    // Without a plain "<body>" the whole first section serves as the head.
    const head = bodyStart >= 0 ? firstText.slice(0, bodyStart) : firstText;
    if (bodyStart >= 0) first.text = firstText.slice(bodyStart + '<body>'.length);
    return { chapters, head };
  }

  /**
   * The first sections of a book whose headers are read but which is not yet opened whole:
   * those that end inside its first text records, read until these sections hold at least
   * `minBytes` of text or `leadLimit` bytes are read. They are what the opening will make of
   * the book's start, so that they can be shown while it runs. None for a KF8 book.
   */
  private leadingChapters(minBytes: number): MobiChapter[] {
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

  /**
   * One section per KF8 file (`kf8Section`), with links into the book as "filepos:"; past the
   * first `unmergedSections`, neighbouring files merge into one section until it spans
   * `mergedSectionBytes`, as the sections of a MOBI 6 text do.
   */
  private async kf8Chapters(bookText: Uint8Array): Promise<MobiChapter[]> {
    const { files, flow, position } = await assembleKf8(this.mobiFile, bookText, letPageRun);
    const flowText = (index: number) => {
      const bytes = flow(index);
      return bytes && this.mobiFile.decode(bytes);
    };
    const usedFlows = new Set<number>();
    let text = false;
    const chapters: MobiChapter[] = [];
    let pieces: string[] = [];
    let first = 0;
    for (let k = 0; k < files.length; k++) {
      if (k % pauseFiles === pauseFiles - 1) await letPageRun();
      const markup = this.mobiFile.decode(files[k].bytes);
      text ||= /\S/.test(bodyOf(markup));
      pieces.push(rewritePositions(kf8Section(markup, flowText, usedFlows), position));
      const next = files[k + 1];
      const merging = chapters.length >= unmergedSections && next !== undefined;
      if (merging && next.start - files[first].start < mergedSectionBytes) continue;
      const chapter: MobiChapter = {
        id: String(chapters.length),
        text: pieces.join(''),
        start: files[first].start,
        size: (next?.start ?? files[k].start + files[k].bytes.length) - files[first].start,
      };
      if (next) chapter.end = next.start;
      chapters.push(chapter);
      pieces = [];
      first = k + 1;
    }
    if (!text) throw new Error('Cannot assemble KF8 book: its files hold no text');
    return chapters;
  }

  getMetadata(): MobiMetadata {
    return this.mobiFile.getMetadata();
  }

  /** The direction the book's header gives its pages, when it gives one. */
  textDirection(): 'rtl' | 'ltr' | undefined {
    const direction = this.mobiFile.exth?.pageProgressionDirection?.trim().toLowerCase();
    return direction === 'rtl' || direction === 'ltr' ? direction : undefined;
  }

  getSpine(): readonly MobiChapter[] {
    return this.sections;
  }

  getToc(): readonly TocEntry[] {
    return this.tocEntries;
  }

  getFileInfo(): { fileName: string } {
    return { fileName: this.fileName };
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
   * The rewritten markup of `chapter` as `loadChapter` gives it, made anew and not kept; with
   * `lazyImages`, an image names its resource by `lazyImage.resource` (with its size, where its
   * header gives one) for `resourceUrl` to resolve once it is shown.
   */
  sectionMarkup(chapter: MobiChapter, lazyImages = false): string {
    return this.replace(chapter.text, lazyImages).html;
  }

  /** Every object URL the book made so far, for a cleaner that admits only the book's own. */
  get resourceUrls(): ReadonlySet<string> {
    return this.urls;
  }

  /**
   * The three markup passes: images, audio and video, links. A resource that cannot be loaded
   * leaves out only what needs it: an image tag goes, a media source or poster is not set.
   */
  replace(text: string, lazyImages = false): LoadedChapter {
    const kf8 = this.mobiFile.kf8Header !== undefined;
    let html = rewriteTags(text, ['<img'], (tag) => {
      const recindex = recindexSource.exec(tag);
      // Without lazy images, a KF8 source is rewritten with the book's other KF8 references below.
      const m = recindex ?? (lazyImages && kf8 ? embedSource.exec(tag) : null);
      if (!m) return tag;
      const number = parseInt(m[1], recindex ? 10 : 32);
      const style = kf8 || isGlyphImage(tag) || /\sstyle\s*=/i.test(tag) ? '' : ` style="${blockImageStyle}"`;
      if (lazyImages) {
        if (!this.hasResource(number)) return '';
        return replaceAt(tag, m, `${lazyImage.resource}="${number}"${style}${this.sizeHint(number, tag)}`);
      }
      const url = this.resourceUrl(number);
      if (url === undefined) return '';
      return replaceAt(tag, m, `src="${url}"${style}`);
    });
    html = rewriteTags(html, ['<video', '<audio'], (tag) => {
      let out = tag;
      const media = mediarecindexSource.exec(out);
      if (media) out = replaceAt(out, media, attributeOf('src', this.resourceUrl(media[1])));
      const poster = recindexSource.exec(out);
      if (poster) out = replaceAt(out, poster, attributeOf('poster', this.resourceUrl(poster[1])));
      return out;
    });
    html = rewriteTags(html, ['<a'], (tag) => {
      const m = fileposSource.exec(tag);
      return m ? replaceAt(tag, m, `href="filepos:${m[1]}"`) : tag;
    });
    // KF8 markup names its images by resource number.
    if (kf8) {
      html = html.replace(kindleEmbedPattern, (_, digits: string) => this.resourceUrl(parseInt(digits, 32)) ?? '');
    }
    return { html, css: [] };
  }

  /** Whether resource `n` (counted from 1) is a record of the book. */
  private hasResource(n: number): boolean {
    return n >= 1 && this.mobiFile.hasRecord(this.mobiFile.resourceStart + n - 1);
  }

  /**
   * The size an image's header gives, as the attributes and style that hold its place until it
   * is shown: the width as an attribute, which the book's own rules override, unless the tag
   * has one, and the aspect ratio; nothing when the header gives none.
   */
  private sizeHint(n: number, tag: string): string {
    const size = imageSize(this.mobiFile.resourceView(n - 1));
    if (!size) return '';
    const width = /\swidth\s*=/i.test(tag) ? '' : ` width="${size.width}"`;
    return `${width} ${lazyImage.ratio}="${size.width} / ${size.height}"`;
  }

  /** `loadResource`, or undefined when the book holds no such resource. */
  resourceUrl(n: string | number): string | undefined {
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
    return this.keep(key, makeObjectUrl(raw, type));
  }

  getCoverImage(): string {
    const cached = this.resourceCache.get('cover');
    if (cached !== undefined) return cached;
    const cover = this.mobiFile.getCoverImage();
    if (!cover) return '';
    return this.keep('cover', makeObjectUrl(cover.raw, cover.type));
  }

  private keep(key: string, url: string): string {
    this.resourceCache.set(key, url);
    this.urls.add(url);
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
    revokeAll(this.resourceCache, this.urls);
  }

  /**
   * What `destroy` does, holding nothing of the book but its object URLs: a caller done with
   * the book's text keeps this, and the text, the file's bytes and the markup can go.
   */
  resourceRevoker(): () => void {
    const { resourceCache, urls } = this;
    return () => revokeAll(resourceCache, urls);
  }
}

function revokeAll(resourceCache: Map<string, string>, urls: Set<string>): void {
  for (const url of resourceCache.values()) URL.revokeObjectURL(url);
  resourceCache.clear();
  urls.clear();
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
export function openMobiBook(file: MobiInput): Promise<MobiBook> {
  return MobiBook.open(file);
}
