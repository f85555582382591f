// The epub.js lifecycle of the EPUB view: one load per book path, the relocation
// handling, re-theming, and the page turns with their corrections.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { readFile } from '../../../host/fs';
import type { ReaderViewProps, TocItem } from '../../contract';
import { AppStore } from '../../../state/appStore';
import { applyEpubTheme } from './applyEpubTheme';
import { buildHrefToTocId } from './buildHrefToTocId';
import { findChapterId } from './chapterLookup';
import { generateLocations } from '../locations/generateLocations';
import type { EpubBook, EpubContents, EpubRendition } from '../epubTypes';
import { attachFrameListeners } from './frameListeners';
import { normalizeEpubToc } from './normalizeEpubToc';
import { keepRightToLeftFrameWidth } from './pageColumns';
import { charsPerLocation, openEpubBook, renditionSettings } from '../book/openEpubBook';
import { correctRelocation, createTurnFlags, resetTurnFlags, turnNext, turnPrev } from './pageTurns';
import { locationPercentage, seedPercentage } from './percentage';
import { createPositionSaver } from '../../positionSaver';
import { useBookLoad } from '../../useBookLoad';
import { useLatest } from '../../useLatest';
import { locationsProgressText, relocationProgressText } from './progressText';
import {
  chapterLabels,
  markSectionLanguage,
  nameSectionFrame,
  sectionTitle,
  type BookVoice,
} from './sectionAccessibility';
import {
  createReadingPlace,
  holdPlace,
  keepPlaceOnResize,
  placeAfterRelocation,
  placeMissed,
  type PlacedLocation,
} from './readingPlace';

interface EpubRenditionHandle {
  bookAreaRef: RefObject<HTMLDivElement>;
  turnNext: () => void;
  turnPrev: () => void;
  /** The book shown reads right to left. */
  rightToLeft: () => boolean;
}

export function useEpubRendition(props: ReaderViewProps): EpubRenditionHandle {
  const { filePath, theme, readerSettings } = props;
  const bookAreaRef = useRef<HTMLDivElement>(null);
  const bookRef = useRef<EpubBook | null>(null);
  const renditionRef = useRef<EpubRendition | null>(null);
  const themeRef = useLatest(theme ?? 'light');
  const settingsRef = useLatest(readerSettings);
  const locationsReady = useRef(false);
  const lastLocation = useRef<string | null>(null);
  const lastPercentage = useRef<number | undefined>(undefined);
  const hrefToId = useRef<Map<string, TocItem['id']>>(new Map());
  const hrefToLabel = useRef<Map<string, string>>(new Map());
  const bookVoice = useRef<BookVoice & { title?: string }>({});
  const bookRightToLeft = useRef(false);
  const [flags] = useState(createTurnFlags);
  const [place] = useState(createReadingPlace);
  const [positionSaver] = useState(createPositionSaver);
  const reports = useLatest(props);

  // The progress seed is read at the start of each load.
  useBookLoad(filePath, 'epub', reports, (token) => {
    const area = bookAreaRef.current;

    resetTurnFlags(flags);
    Object.assign(place, createReadingPlace());
    locationsReady.current = false;
    lastLocation.current = null;
    lastPercentage.current = seedPercentage(props.progress);
    bookRightToLeft.current = false;
    bookVoice.current = {};
    hrefToLabel.current = new Map();

    const nameFrame = (contents: EpubContents & { sectionIndex?: number }) => {
      const doc = contents.document;
      const spine = bookRef.current?.spine as { get(index: number): { href?: string } | null } | undefined;
      const href = contents.sectionIndex === undefined ? undefined : spine?.get(contents.sectionIndex)?.href;
      const label = href ? findChapterId(hrefToLabel.current, href, false) : null;
      if (doc) nameSectionFrame(doc, bookVoice.current.title, sectionTitle(doc, label));
    };
    const contentHook = (contents: EpubContents) => {
      const doc = contents.document;
      if (!doc) return;
      markSectionLanguage(doc, bookVoice.current);
      nameFrame(contents);
      applyEpubTheme(doc, themeRef.current, settingsRef.current);
      keepRightToLeftFrameWidth(doc);
      attachFrameListeners(doc);
      // A link followed is the reader's own move.
      (contents as { on?(event: string, listener: () => void): void }).on?.('linkClicked', () =>
        holdPlace(place, null),
      );
      // Faces that load after the section was measured lay it out anew: the held place is shown
      // again, and the page is reported once the layout is final.
      const fonts = doc.fonts;
      if (fonts?.status !== 'loading') return;
      unsettled.add(doc);
      void fonts.ready.then(() => {
        unsettled.delete(doc);
        const rendition = renditionRef.current;
        if (token.current && rendition?.getContents().some((shown) => shown.document === doc))
          showPlaceAgain(rendition);
      });
    };
    // Section documents measured while their faces were still loading, and re-displays under way.
    const unsettled = new WeakSet<Document>();
    let redisplays = 0;
    const layoutPending = (rendition: EpubRendition) =>
      redisplays > 0 || rendition.getContents().some((shown) => shown.document && unsettled.has(shown.document));
    /** Shows the held place again once the shown sections' faces have loaded, then reports the page. */
    const showPlaceAgain = (rendition: EpubRendition) => {
      redisplays++;
      const done = () => {
        redisplays--;
        if (token.current && redisplays === 0) void rendition.reportLocation();
      };
      const faces = rendition.getContents().map((shown) => shown.document?.fonts?.ready);
      Promise.all(faces)
        .then(() => new Promise((frame) => requestAnimationFrame(frame)))
        .then(() => (token.current && place.held !== null ? rendition.display(place.held) : undefined))
        .then(done, done);
    };

    const stopLocations = new AbortController();
    const reportLocations = async (book: EpubBook, rendition: EpubRendition, bytes: Uint8Array) => {
      try {
        if (!(await generateLocations(book, bytes, charsPerLocation, stopLocations.signal))) return;
        if (!token.current) return;
        locationsReady.current = true;
        const start = rendition.location?.start;
        const count = book.locations.length();
        const cfi = place.cfi ?? start?.cfi;
        if (start && cfi && count > 0) {
          const percentage = locationPercentage(book.locations.locationFromCfi(cfi), count);
          lastPercentage.current = percentage;
          reports.current.onProgressChange(locationsProgressText(start.displayed, percentage), percentage);
        }
      } catch (error) {
        console.warn('EPUB locations could not be generated:', error);
      }
      token.done();
    };

    const relocated = (book: EpubBook, rendition: EpubRendition) => (location: PlacedLocation) => {
      if (correctRelocation(flags, location, rendition)) return;
      const start = location.start;
      if (!start?.cfi) return;
      // A page measured before its faces loaded is not the reader's: it is reported once they have.
      if (layoutPending(rendition)) return;
      if (placeMissed(place, location)) {
        showPlaceAgain(rendition);
        return;
      }
      const cfi = placeAfterRelocation(place, location) ?? start.cfi;
      positionSaver(filePath, cfi);
      if (token.current) {
        const href = book.spine.get(cfi)?.href;
        const id = href ? findChapterId(hrefToId.current, href, true) : null;
        if (id !== null) reports.current.onCurrentChapterChange(id);
      }
      let percentage = lastPercentage.current;
      if (locationsReady.current && book.locations.length() >= 1) {
        percentage = locationPercentage(book.locations.locationFromCfi(cfi), book.locations.length());
        lastPercentage.current = percentage;
      }
      lastLocation.current = cfi;
      const text = relocationProgressText(start.displayed, percentage);
      if (text) reports.current.onProgressChange(text, percentage);
    };

    const run = async () => {
      const bytes = await readFile(filePath);
      if (!token.current) return;
      const book = openEpubBook(bytes);
      bookRef.current = book;
      // A file that is no EPUB at all fails inside epub.js's own opening.
      book.on('openFailed', token.fail);
      book.loaded.metadata.then((metadata) => {
        if (!token.current) return;
        bookRightToLeft.current = metadata.direction === 'rtl';
        const { language } = metadata as { language?: unknown };
        bookVoice.current = {
          title: metadata.title,
          direction: metadata.direction,
          language: typeof language === 'string' ? language : undefined,
        };
        reports.current.onMetaChange({ title: metadata.title });
      });
      book.loaded.navigation.then((navigation) => {
        if (!token.current) return;
        const items = normalizeEpubToc(navigation.toc, (target) => {
          holdPlace(place, target);
          void renditionRef.current?.display(target);
        });
        reports.current.onTocChange(items);
        hrefToId.current = buildHrefToTocId(items);
        hrefToLabel.current = chapterLabels(items);
        for (const shown of renditionRef.current?.getContents() ?? []) nameFrame(shown);
        if (lastLocation.current === null) return;
        const href = book.spine.get(lastLocation.current)?.href;
        const id = href ? findChapterId(hrefToId.current, href, false) : null;
        if (id !== null) reports.current.onCurrentChapterChange(id);
      });

      const stored = await AppStore.getPosition(filePath);
      if (!token.current) return;
      const target = typeof stored === 'string' && stored !== '' ? stored : undefined;
      if (!area) throw new Error('The book area is not mounted');
      const rendition = book.renderTo(area, renditionSettings);
      renditionRef.current = rendition;
      keepPlaceOnResize(rendition, place);
      rendition.hooks.content.register(contentHook);
      holdPlace(place, target ?? null);
      rendition.display(target).catch(() => {
        // A stored position that names no section of this book: start at the beginning.
        holdPlace(place, null);
        if (target !== undefined && token.current) void rendition.display();
      });
      book.ready.then(() => {
        if (token.current) void reportLocations(book, rendition, bytes);
      });
      rendition.on('relocated', relocated(book, rendition));
    };
    run().catch(token.fail);

    return () => {
      stopLocations.abort();
      renditionRef.current = null;
      try {
        bookRef.current?.destroy();
      } catch {
        // The book is dropped either way.
      }
      bookRef.current = null;
    };
  });

  useEffect(() => {
    const rendition = renditionRef.current;
    if (!rendition) return;
    const target = place.cfi ?? rendition.location?.start?.cfi ?? lastLocation.current;
    for (const contents of rendition.getContents()) {
      if (contents.document) applyEpubTheme(contents.document, theme ?? 'light', readerSettings);
    }
    if (!target) return;
    holdPlace(place, target);
    requestAnimationFrame(() => {
      void renditionRef.current?.display(target);
    });
  }, [theme, readerSettings, place]);

  const next = useCallback(() => {
    holdPlace(place, null);
    turnNext(flags, renditionRef.current);
  }, [flags, place]);
  const prev = useCallback(() => {
    holdPlace(place, null);
    turnPrev(flags, renditionRef.current, bookRef.current);
  }, [flags, place]);

  const rightToLeft = useCallback(() => bookRightToLeft.current, []);

  return { bookAreaRef, turnNext: next, turnPrev: prev, rightToLeft };
}
