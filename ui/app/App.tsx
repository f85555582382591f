import { useCallback, useEffect, useRef, useState } from 'react';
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
import { Toolbar } from './Toolbar';
import { logFailure } from '../common/logFailure';
import { autoHideDelayMs } from '../common/timings';

function send(request: Promise<unknown>) {
  request.catch(logFailure);
}

function applyThemeAttribute(theme: Theme) {
  document.documentElement.setAttribute('data-theme', theme);
}

// Nothing shows the reader view's busy time.
function ignoreBusy() {}

function percentText(meta: BookMeta | undefined): string | null {
  const percentage = meta?.percentage;
  return typeof percentage === 'number' ? `${Math.round(percentage)}%` : null;
}

export function App() {
  const [currentPath, setCurrentPath] = useState<string | null>(null);
  const [bookTitle, setBookTitle] = useState<string | null>(null);
  const [progressText, setProgressText] = useState<string | null>(null);
  const [theme, setTheme] = useState<Theme>('light');
  const [toc, setToc] = useState<TocItem[]>([]);
  const [currentChapterId, setCurrentChapterId] = useState<string | null>(null);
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
  const writerRef = useRef<BookMetaWriter | null>(null);
  if (writerRef.current === null) {
    writerRef.current = createBookMetaWriter((path, patch) => {
      AppStore.updateBookMeta(path, patch).then(() => {
        setAllBookMeta((all) => ({ ...all, [path]: { ...all[path], ...patch } }));
      }, logFailure);
    });
  }
  const bookMetaWriter = writerRef.current;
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
      setCurrentPath(path);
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

  useEffect(() => {
    cancelHideTimer();
    setUiVisible(true);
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
    setCurrentPath(path);
    setBookTitle(null);
    setProgressText(percentText(allBookMeta[path]));
    setToc([]);
    setCurrentChapterId(null);
  };

  const removeBook = (path: string) => {
    if (path !== currentPath) return;
    currentPathRef.current = null;
    setCurrentPath(null);
    setBookTitle(null);
    setProgressText(null);
    setToc([]);
    setCurrentChapterId(null);
    send(AppStore.clearLastOpenedBook());
  };

  const refreshBookMeta = useCallback(() => {
    AppStore.getAllBookMeta().then(setAllBookMeta, logFailure);
  }, []);

  const handleBookMetaChange = (meta: BookMetaPayload) => {
    const title = meta.title ?? null;
    setBookTitle(title);
    const book = currentPathRef.current;
    if (book !== null && title && !loadErrorTitles.has(title)) bookMetaWriter.write(book, { title });
  };

  const handleProgressChange = (text: string, percentage?: number, detail?: ProgressDetail) => {
    const book = currentPathRef.current;
    if (book === null) return;
    setProgressText(text);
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
            onTocChange={setToc}
            onBookMetaChange={handleBookMetaChange}
            onProgressChange={handleProgressChange}
            onCurrentChapterChange={setCurrentChapterId}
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
