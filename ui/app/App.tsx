import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { Sidebar } from '../library/Sidebar';
import { hostMissing } from '../host/bridge';
import { AppStore } from '../state/appStore';
import type { BookMeta, ReaderSettings, Theme } from '../state/types';
import { ReaderSettingsDialog } from '../settings/ReaderSettingsDialog';
import { recordReadingProgress } from '../stats/progress';
import { StatisticsDialog } from '../stats/StatisticsDialog';
import { BookReader } from './BookReader';
import { createBookMetaWriter, type BookMetaWriter } from './bookMetaWriter';
import { loadErrorTitles, type BookMetaPayload, type ProgressDetail, type TocItem } from '../readers/contract';
import { bookSessionReducer, noBook } from './bookSession';
import { Toolbar } from './Toolbar';
import { logFailure } from '../common/logFailure';
import { afterNextFrame } from '../readers/afterNextFrame';
import { autoHideDelayMs } from '../common/timings';

function send(request: Promise<unknown>) {
  request.catch(logFailure);
}

function applyThemeAttribute(theme: Theme) {
  document.documentElement.setAttribute('data-theme', theme);
}

// The bars are fixed once the window's first frame is drawn (styles.css says why).
function fixBarsAfterFirstFrame(): () => void {
  return afterNextFrame(() => document.documentElement.setAttribute('data-bars', 'fixed'));
}

// Nothing shows the reader view's busy time.
function ignoreBusy() {}

function percentText(meta: BookMeta | undefined): string | null {
  const percentage = meta?.percentage;
  return typeof percentage === 'number' ? `${Math.round(percentage)}%` : null;
}

export function App() {
  const [session, dispatch] = useReducer(bookSessionReducer, noBook);
  const { path: currentPath, title: bookTitle, progress: progressText, toc, chapterId: currentChapterId } = session;
  const [theme, setTheme] = useState<Theme>('light');
  const [allBookMeta, setAllBookMeta] = useState<Record<string, BookMeta>>({});
  // Without its host the page can read no book: it says so where the book would be,
  // with the sidebar's empty library out of the way.
  const [hostProblem] = useState(hostMissing);
  const [sidebarOpen, setSidebarOpen] = useState(hostProblem === null);
  const [uiVisible, setUiVisible] = useState(true);
  const [autoHideUI, setAutoHideUI] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [statsOpen, setStatsOpen] = useState(false);
  const [readerSettings, setReaderSettings] = useState<ReaderSettings>({});

  // The book under which progress reports are filed; set before the matching render.
  const currentPathRef = useRef<string | null>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [bookMetaWriter] = useState<BookMetaWriter>(() =>
    createBookMetaWriter((path, patch) => {
      AppStore.updateBookMeta(path, patch).then(() => {
        setAllBookMeta((all) => ({ ...all, [path]: { ...all[path], ...patch } }));
      }, logFailure);
    }),
  );
  const sidebarToggleRef = useRef<HTMLButtonElement>(null);

  // A page that is hidden may be closed next: the pending book record is written at once.
  useEffect(() => {
    const flush = () => bookMetaWriter.flush();
    const flushWhenHidden = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    window.addEventListener('pagehide', flush);
    document.addEventListener('visibilitychange', flushWhenHidden);
    return () => {
      window.removeEventListener('pagehide', flush);
      document.removeEventListener('visibilitychange', flushWhenHidden);
    };
  }, [bookMetaWriter]);

  useEffect(fixBarsAfterFirstFrame, []);

  // Start-up restore: five independent reads, each applied when it arrives.
  useEffect(() => {
    AppStore.getTheme().then((stored) => {
      setTheme(stored);
      applyThemeAttribute(stored);
    }, logFailure);
    AppStore.getAutoHideUI().then(setAutoHideUI, logFailure);
    AppStore.getReaderSettings().then(setReaderSettings, logFailure);
    AppStore.getAllBookMeta().then(setAllBookMeta, logFailure);
    AppStore.getLastOpenedBook().then((path) => {
      if (!path) return;
      currentPathRef.current = path;
      dispatch({ type: 'switched', path, progress: null });
      setUiVisible(true);
      setSidebarOpen(false);
    }, logFailure);
  }, []);

  const cancelHideTimer = () => {
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = null;
  };

  const armHideTimer = () => {
    hideTimer.current = setTimeout(() => {
      hideTimer.current = null;
      setUiVisible(false);
    }, autoHideDelayMs);
  };

  // A change of book or of the auto-hide flag shows the bars (where that change is made) and starts the timer again.
  useEffect(() => {
    cancelHideTimer();
    if (currentPath !== null && autoHideUI) armHideTimer();
    return cancelHideTimer;
  }, [currentPath, autoHideUI]);

  const uiActivity = () => {
    setUiVisible(true);
    cancelHideTimer();
    if (currentPath !== null && autoHideUI) armHideTimer();
  };

  const readerClick = () => {
    if (sidebarOpen) setSidebarOpen(false);
  };

  const openBook = (path: string) => {
    if (path === currentPath) return;
    bookMetaWriter.flush();
    send(AppStore.setLastOpenedBook(path));
    currentPathRef.current = path;
    dispatch({ type: 'switched', path, progress: percentText(allBookMeta[path]) });
    setUiVisible(true);
  };

  const removeBook = (path: string) => {
    if (path !== currentPath) return;
    currentPathRef.current = null;
    dispatch({ type: 'switched', path: null, progress: null });
    setUiVisible(true);
    send(AppStore.clearLastOpenedBook());
  };

  const refreshBookMeta = useCallback(() => {
    AppStore.getAllBookMeta().then(setAllBookMeta, logFailure);
  }, []);

  const handleBookMetaChange = (meta: BookMetaPayload) => {
    const title = meta.title ?? null;
    dispatch({ type: 'title', title });
    const book = currentPathRef.current;
    if (book !== null && title && !loadErrorTitles.has(title)) bookMetaWriter.write(book, { title });
  };

  const handleProgressChange = (text: string, percentage?: number, detail?: ProgressDetail) => {
    const book = currentPathRef.current;
    if (book === null) return;
    dispatch({ type: 'progress', text });
    if (typeof percentage !== 'number') return;
    bookMetaWriter.write(book, { percentage, totalPages: detail?.totalPages });
    send(recordReadingProgress(book, percentage, detail?.currentPage));
  };

  const applyTheme = (next: Theme) => {
    send(AppStore.setTheme(next));
    setTheme(next);
    applyThemeAttribute(next);
  };

  const toggleAutoHide = async () => {
    const next = !autoHideUI;
    setAutoHideUI(next);
    setUiVisible(true);
    try {
      await AppStore.setAutoHideUI(next);
    } catch {
      // The new value stays in effect.
    }
    if (!next) setUiVisible(true);
  };

  // The sidebar's own close button: the focus goes to the toggle that opens it again.
  const closeSidebar = () => {
    if (document.activeElement?.closest('.sidebar')) sidebarToggleRef.current?.focus();
    setSidebarOpen(false);
  };

  const setTocItems = (items: TocItem[]) => dispatch({ type: 'toc', toc: items });
  const setChapterId = (chapterId: string | null) => dispatch({ type: 'chapter', chapterId });

  const uiShown = currentPath === null || uiVisible;

  return (
    <div className="app-layout" onContextMenu={(event) => event.preventDefault()}>
      <Sidebar
        currentPath={currentPath}
        toc={toc}
        currentChapterId={currentChapterId}
        allBookMeta={allBookMeta}
        sidebarOpen={sidebarOpen}
        onBookMetaRefresh={refreshBookMeta}
        onOpenBook={openBook}
        onClose={closeSidebar}
        onRemoveBook={removeBook}
      />
      <div
        className="reader-main"
        data-ui={uiShown ? 'visible' : 'hidden'}
        onMouseMove={uiActivity}
        onClick={readerClick}
      >
        <Toolbar
          bookTitle={bookTitle}
          theme={theme}
          sidebarOpen={sidebarOpen}
          autoHideUI={autoHideUI}
          onThemeToggle={() => applyTheme(theme === 'dark' ? 'light' : 'dark')}
          onSidebarToggle={() => setSidebarOpen((open) => !open)}
          onAutoHideToggle={() => void toggleAutoHide()}
          onSettingsClick={() => setSettingsOpen(true)}
          onStatsClick={() => setStatsOpen(true)}
          sidebarToggleRef={sidebarToggleRef}
        />
        {hostProblem !== null ? (
          <div className="reader-content reader-empty" role="alert">
            {hostProblem}
          </div>
        ) : (
          <BookReader
            filePath={currentPath}
            theme={theme}
            progress={progressText}
            readerSettings={readerSettings}
            onTocChange={setTocItems}
            onBookMetaChange={handleBookMetaChange}
            onProgressChange={handleProgressChange}
            onCurrentChapterChange={setChapterId}
            onCalculating={ignoreBusy}
            onActivity={uiActivity}
            onContentClick={readerClick}
          />
        )}
        <ReaderSettingsDialog
          isOpen={settingsOpen}
          onClose={() => setSettingsOpen(false)}
          onApply={setReaderSettings}
        />
        <StatisticsDialog isOpen={statsOpen} onClose={() => setStatsOpen(false)} />
      </div>
    </div>
  );
}
