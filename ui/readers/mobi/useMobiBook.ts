import { useEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import { readFile } from '../../host/fs';
import { afterNextFrame } from '../afterNextFrame';
import { MobiBook, resourceRevoker } from '../../mobi';
import type { ReaderReports } from '../contract';
import { AppStore } from '../../state/appStore';
import { BookSections, type BookParts } from './bookMarkup';
import { anchorTops, bookRoot } from './bookRoot';
import { buildChapterList } from './chapterList';
import { SectionWindow } from './sectionWindow';
import { anchorId, currentSectionId, type AnchorTop } from './currentSection';
import type { PositionSaver } from '../positionSaver';
import { useBookLoad, type LoadToken } from '../useBookLoad';
import type { Latest } from '../useLatest';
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
 * Scrolls the container smoothly to the section's anchor, when the view holds it; only the
 * container scrolls, never the page, and never sideways.
 */
function showSection(container: HTMLElement | null, content: HTMLElement | null, id: string): void {
  const wanted = anchorId(id);
  const anchor = anchorTops(content).find((entry) => entry.id === wanted);
  if (!container || !anchor) return;
  container.scrollTo({ top: anchor.top - container.offsetTop, behavior: 'smooth' });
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

/**
 * Opens the book, whose headers are read, and makes it the whole content of `root`: the first
 * sections at once, so that they show before the rest is made, then the next ones after each
 * paint. Where the book is big and its first text records hold its first sections, those show
 * before the book is opened whole. `showing` runs once, when the first sections are in, and
 * `opened` once the book is open whole, with what makes its sections. True
 * once every section is in; false when the load stopped being current on the way.
 */
async function openAndInsert(
  root: ShadowRoot,
  book: MobiBook,
  token: LoadToken,
  showing: () => void,
  opened: (sections: BookSections) => void,
): Promise<boolean> {
  let start: ChildNode | null = null;
  const insert = ({ links, sections }: BookParts) => {
    if (start) {
      root.insertBefore(links, start);
      root.append(sections);
      return;
    }
    start = sections.firstChild;
    root.replaceChildren(links, sections);
    showing();
  };
  const painted = (pauseMs = 0) =>
    new Promise<boolean>((resolve) => afterNextFrame(() => setTimeout(() => resolve(token.current), pauseMs)));

  let budget = firstSectionsChars;
  const big = book.mobiFile.palmdocHeader.textLength > 2 * firstSectionsChars;
  const lead = big ? book.leadingChapters(firstSectionsChars) : [];
  // The first of them: the rest come with the book opened whole.
  const leading = BookSections.leading(book, lead);
  if (lead.length > 0) {
    insert(leading.take(budget));
    if (!(await painted())) return false;
    budget = Math.min(budget * 2, stepCharsLimit);
  }
  await book.innerInit();
  if (!token.current) return false;
  const sections = new BookSections(book, document, leading.taken);
  opened(sections);
  while (!sections.done) {
    insert(sections.take(budget));
    if (sections.done) break;
    if (!(await painted(stepPauseMs))) return false;
    budget = Math.min(budget * 2, stepCharsLimit);
  }
  return true;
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
 * ones and the chapters once all are in, restores the stored place and reports scrolling.
 * Revokes the object URLs of a book once another replaces it or the view unmounts.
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

    async function run(): Promise<void> {
      const bytes = await readFile(filePath);
      if (!token.current) return;
      const book = new MobiBook(wholeBuffer(bytes));
      await book.innerLoadFile();
      if (!token.current) return;

      const content = refs.content.current;
      const container = refs.container.current;
      if (!content || !container) return;
      // The book it replaces shows nothing more once the first sections are in: its object URLs go.
      revokeShown.current?.();
      revokeShown.current = resourceRevoker(book);
      const root = bookRoot(content);
      if (typeof IntersectionObserver !== 'undefined') {
        sections.current ??= new SectionWindow(root, content, container, refs.fraction);
      }
      const reportTitle = () => {
        load.shown = true;
        const { title } = book.getMetadata();
        refs.reports.current.onMetaChange({ title: title ?? untitledBookTitle });
      };
      // Far from the view, a section of this book goes and is made again from the book when it comes back.
      const shownSections = sections.current;
      shownSections?.remakeWith(null);
      const remakeFrom = (made: BookSections) => shownSections?.remakeWith((id) => made.remake(id));
      if (!(await openAndInsert(root, book, token, reportTitle, remakeFrom))) return;
      refs.reports.current.onTocChange(
        buildChapterList(book.getSpine(), (id) => showSection(refs.container.current, refs.content.current, id)),
      );

      const percentage = restorePercentage(await AppStore.getPosition(filePath));
      if (!token.current) return;
      requestAnimationFrame(() => {
        if (!token.current) return;
        const range = scrollRange(container);
        if (range <= 0) return;
        container.scrollTop = (percentage / 100) * range;
        refs.fraction.current = percentage / 100;
      });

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
      token.done();
    }

    run().catch((error: unknown) => {
      load.detach?.();
      load.detach = null;
      token.fail(error);
    });

    return () => {
      load.detach?.();
      load.detach = null;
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
