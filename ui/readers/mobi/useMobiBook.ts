import { useEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import { readFile } from '../../host/fs';
import { afterNextFrame } from '../afterNextFrame';
import { MobiBook } from '../../mobi';
import type { ReaderReports } from '../contract';
import { AppStore } from '../../state/appStore';
import { BookSections, resolveImages } from './bookMarkup';
import { anchorTop, anchorTops, bookRoot } from './bookRoot';
import { buildChapterList } from './chapterList';
import { SectionWindow } from './sectionWindow';
import { anchorId, currentSectionId, type AnchorTop } from './currentSection';
import type { PositionSaver } from '../positionSaver';
import { useBookLoad, type LoadToken } from '../useBookLoad';
import type { Latest } from '../useLatest';
import { PlaceRestore } from './placeRestore';
import { placePercentage, progressText, restorePercentage, scrollPercentage, scrollRange } from './scrollProgress';

const untitledBookTitle = 'MOBI Book';

interface MobiViewRefs {
  container: RefObject<HTMLDivElement>;
  content: RefObject<HTMLDivElement>;
  /** The last known scroll offset over the scroll range, unrounded. */
  fraction: MutableRefObject<number>;
  reports: Latest<ReaderReports>;
}

/** One load of one book into the view. */
interface MobiLoad {
  path: string;
  detach: (() => void) | null;
  /** Sections of this load's book are in the view. */
  shown: boolean;
}

/**
 * Scrolls the container smoothly to the section's anchor, when the view holds it (false when
 * not); only the container scrolls, never the page, and never sideways.
 */
function showSection(container: HTMLElement, content: HTMLElement, id: string): boolean {
  const element = content.shadowRoot?.getElementById(anchorId(id));
  if (!element) return false;
  const anchor = anchorTop(element, content);
  container.scrollTo({ top: anchor.top - container.offsetTop, behavior: 'smooth' });
  return true;
}

/**
 * The anchors' top offsets, measured once and kept until the book root or the column changes
 * size (a section laid out anew, other settings, a resized window), so that a scroll event
 * costs no layout query. A resize observer reports each element once when it starts: a size
 * the tops were measured at changes nothing. Without a resize observer they are measured each
 * time.
 */
function cachedAnchorTops(
  content: HTMLElement,
  container: HTMLElement,
  measureTops: () => AnchorTop[],
): { tops: () => AnchorTop[]; stop: () => void } {
  if (typeof ResizeObserver === 'undefined') return { tops: measureTops, stop: () => {} };
  const watched = [content, container];
  let tops: AnchorTop[] | null = null;
  const measuredAt = new Map<Element, DOMRect>();
  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const box = entry.borderBoxSize?.[0];
      const known = measuredAt.get(entry.target);
      if (!box || !known || box.inlineSize !== known.width || box.blockSize !== known.height) tops = null;
    }
  });
  for (const element of watched) observer.observe(element, { box: 'border-box' });
  const measure = (): AnchorTop[] => {
    for (const element of watched) measuredAt.set(element, element.getBoundingClientRect());
    return measureTops();
  };
  return { tops: () => (tops ??= measure()), stop: () => observer.disconnect() };
}

/**
 * Markup of about this many characters is cleaned and shown first; each later step takes twice
 * what the one before took, as each insertion costs the engine a pass over what is already in.
 */
const firstSectionsChars = 32 * 1024;
/** The most one step takes: what a step lays out stays in the render tree until it has been measured. */
const stepCharsLimit = 256 * 1024;
/**
 * A rest after each later step's paint: the engine collects what the step left behind only
 * when the page is idle (some 80 MiB less at the peak of a 13 MB book, for about a second more).
 */
const stepPauseMs = 25;

interface Insertion {
  /** Runs once the first sections of the book have replaced what the view showed. */
  showing: (book: MobiBook) => void;
  /** Runs once the book is open whole, with what makes its sections. */
  opened: (book: MobiBook, sections: BookSections) => void;
  /** Runs after each step but the last, with the share of the book's text that is in. */
  stepped: (share: number) => void;
  lazyImages: boolean;
}

/**
 * Opens the book and makes it the whole content of `root`: the first sections at once, so that
 * they show before the rest is made, then the next ones after each paint. Where the book is big
 * and its first text records hold its first sections, those show before the book is opened
 * whole. Gives the book once every section is in; nothing when the load stopped being current
 * on the way.
 */
async function openAndInsert(
  root: ShadowRoot,
  bytes: Uint8Array | ArrayBuffer,
  token: LoadToken,
  steps: Insertion,
): Promise<MobiBook | undefined> {
  let started = false;
  const insert = (book: MobiBook, sections: DocumentFragment) => {
    if (started) {
      root.append(sections);
      return;
    }
    started = true;
    root.replaceChildren(sections);
    steps.showing(book);
  };
  const painted = (pauseMs = 0) =>
    new Promise<boolean>((resolve) => afterNextFrame(() => setTimeout(() => resolve(token.current), pauseMs)));

  let budget = firstSectionsChars;
  let leadTaken = 0;
  const book = await MobiBook.open(bytes, {
    minBytes: firstSectionsChars,
    show: async (opening, lead) => {
      if (!token.current) return false;
      // A small book goes in whole at once.
      if (opening.mobiFile.palmdocHeader.textLength <= 2 * firstSectionsChars) return true;
      // The first of them: the rest come with the book opened whole.
      const leading = new BookSections(opening, lead, { lazyImages: steps.lazyImages, ...bookLanguage(opening) });
      insert(opening, leading.take(budget));
      leadTaken = leading.taken;
      budget = Math.min(budget * 2, stepCharsLimit);
      return painted();
    },
  });
  if (!book || !token.current) return undefined;
  const spine = book.getSpine();
  const sections = new BookSections(book, spine, {
    from: leadTaken,
    lazyImages: steps.lazyImages,
    ...bookLanguage(book),
  });
  steps.opened(book, sections);
  const total = spine.reduce((sum, chapter) => sum + chapter.size, 0);
  let inBytes = spine.slice(0, leadTaken).reduce((sum, chapter) => sum + chapter.size, 0);
  while (!sections.done) {
    const from = sections.taken;
    insert(book, sections.take(budget));
    for (let k = from; k < sections.taken; k++) inBytes += spine[k].size;
    if (sections.done) break;
    if (!(await painted(stepPauseMs))) return undefined;
    steps.stepped(total > 0 ? inBytes / total : 1);
    budget = Math.min(budget * 2, stepCharsLimit);
  }
  if (!started) insert(book, document.createDocumentFragment());
  return book;
}

/**
 * The book's language and direction, as its header gives them, for its section elements: the
 * page's own language does not reach into the book's shadow root.
 */
function bookLanguage(book: MobiBook): { lang?: string; dir?: string } {
  const { language } = book.getMetadata();
  const known = language !== 'unknown' && /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/.test(language);
  return { lang: known ? language : undefined, dir: book.textDirection() };
}

/**
 * The read's buffer when the bytes fill it, which the book then takes over: the read is the
 * view's own, so the file is held once, not copied.
 */
function wholeBuffer(bytes: Uint8Array): Uint8Array | ArrayBuffer {
  const { buffer } = bytes;
  return buffer instanceof ArrayBuffer && bytes.byteOffset === 0 && bytes.byteLength === buffer.byteLength
    ? buffer
    : bytes;
}

function scrollListener(
  load: MobiLoad,
  refs: MobiViewRefs,
  positionSaver: PositionSaver,
  anchorsOf: () => AnchorTop[],
): () => void {
  return () => {
    const container = refs.container.current;
    const content = refs.content.current;
    if (!container || !content) return;
    const range = scrollRange(container);
    if (range <= 0) return;
    const offset = container.scrollTop;
    const percentage = scrollPercentage(offset, range);
    refs.fraction.current = offset / range;
    positionSaver(load.path, placePercentage(offset, range));
    refs.reports.current.onProgressChange(progressText(percentage), percentage);
    const tops = anchorsOf();
    if (tops.length === 0) return;
    refs.reports.current.onCurrentChapterChange(currentSectionId(tops, offset));
  };
}

/**
 * Loads `filePath` whenever it changes: reads and opens the book, puts every section into the
 * content element, the first ones before the rest is made, reports the title with the first
 * ones and the chapters once the book is open, shows the stored place first and keeps it while
 * the rest goes in, and reports scrolling. The column is busy (`aria-busy`) until every section
 * is in. Revokes the object URLs of a book once another replaces it or the view unmounts.
 */
export function useMobiBook(filePath: string, refs: MobiViewRefs, positionSaver: PositionSaver): void {
  const revokeShown = useRef<(() => void) | null>(null);
  const sections = useRef<SectionWindow | null>(null);
  useEffect(
    () => () => {
      revokeShown.current?.();
      revokeShown.current = null;
      sections.current?.stop();
      sections.current = null;
    },
    [],
  );
  const loadRef = useRef<MobiLoad | null>(null);
  const failed = useBookLoad(filePath, 'mobi', refs.reports, (token) => {
    const load: MobiLoad = { path: filePath, detach: null, shown: false };
    loadRef.current = load;
    const busyContainer = refs.container.current;
    busyContainer?.setAttribute('aria-busy', 'true');
    let place: PlaceRestore | null = null;

    async function run(): Promise<void> {
      const [bytes, stored] = await Promise.all([readFile(filePath), AppStore.getPosition(filePath)]);
      if (!token.current) return;
      const content = refs.content.current;
      const container = refs.container.current;
      if (!content || !container) return;
      const root = bookRoot(content);
      const windowed = typeof IntersectionObserver !== 'undefined';
      if (windowed) sections.current ??= new SectionWindow(root, content, container, refs.fraction);
      const shownSections = sections.current;
      const restore = new PlaceRestore(container, refs.fraction, restorePercentage(stored));
      place = restore;
      // A chapter chosen before its section is in is shown once it is.
      let wanted: string | null = null;
      const showWanted = () => {
        if (wanted !== null && showSection(container, content, wanted)) wanted = null;
      };

      const book = await openAndInsert(root, wholeBuffer(bytes), token, {
        lazyImages: windowed,
        showing: (shown) => {
          // The book it replaces shows nothing more once the first sections are in: its object URLs go.
          revokeShown.current?.();
          revokeShown.current = shown.resourceRevoker();
          restore.begin();
          // Far from the view, a section of this book goes and is made again from the book when it comes back.
          shownSections?.remakeWith(null);
          shownSections?.resolveWith((section) => resolveImages(section, (n) => shown.resourceUrl(n)));
          load.shown = true;
          const { title } = shown.getMetadata();
          refs.reports.current.onMetaChange({ title: title ?? untitledBookTitle });
        },
        opened: (opened, made) => {
          shownSections?.remakeWith((id) => made.remake(id));
          refs.reports.current.onTocChange(
            buildChapterList(opened.getSpine(), (id) => {
              restore.end();
              wanted = id;
              showWanted();
            }),
          );
        },
        stepped: (share) => {
          restore.step(share);
          showWanted();
        },
      });
      if (!book) return;
      busyContainer?.removeAttribute('aria-busy');

      const anchors = cachedAnchorTops(
        content,
        container,
        shownSections ? () => shownSections.anchorTops() : () => anchorTops(content),
      );
      const listener = scrollListener(load, refs, positionSaver, anchors.tops);
      container.addEventListener('scroll', listener, { passive: true });
      load.detach = () => {
        container.removeEventListener('scroll', listener);
        anchors.stop();
      };
      listener();
      // The exact place, in the first frame after the view has reported: what the report shows
      // around the column is laid out by then.
      requestAnimationFrame(() => {
        if (token.current) restore.step(1);
      });
      token.done();
    }

    run().catch((error: unknown) => {
      load.detach?.();
      load.detach = null;
      place?.end();
      busyContainer?.removeAttribute('aria-busy');
      token.fail(error);
    });

    return () => {
      load.detach?.();
      load.detach = null;
      place?.end();
      busyContainer?.removeAttribute('aria-busy');
    };
  });
  // A book that failed before any of it showed leaves the view empty, not showing the one before.
  // eslint-disable-next-line react-hooks/immutability -- refs holds ref objects, which the rule cannot see inside a record
  useEffect(() => {
    const content = refs.content.current;
    if (!failed || loadRef.current?.shown || !content) return;
    sections.current?.remakeWith(null);
    bookRoot(content).replaceChildren();
    revokeShown.current?.();
    revokeShown.current = null;
    // eslint-disable-next-line react-hooks/immutability -- a ref object's value, set outside rendering
    refs.fraction.current = 0;
    if (refs.container.current) refs.container.current.scrollTop = 0;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- refs holds the view's ref objects, which never change; only a new failure runs this
  }, [failed]);
}
