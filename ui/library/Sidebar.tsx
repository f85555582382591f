import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { openFileDialog } from '../host/dialog';
import { AppStore, recentFilesLimit } from '../state/appStore';
import type { BookMeta } from '../state/types';
import type { TocItem } from '../shell/readerView';
import { ChapterList } from './ChapterList';
import { ConfirmDialog } from './ConfirmDialog';
import { fileNameFromPath } from './fileNameFromPath';
import { logFailure } from '../shell/logFailure';

type SidebarTab = 'library' | 'chapters';

interface SidebarProps {
  currentPath: string | null;
  toc: TocItem[];
  currentChapterId: string | null;
  allBookMeta: Record<string, BookMeta>;
  onBookMetaRefresh: () => void;
  sidebarOpen: boolean;
  onOpenBook: (path: string) => void;
  onClose: () => void;
  onRemoveBook?: (path: string) => void;
}

const bookFilters = [{ name: 'Books', extensions: ['epub', 'mobi', 'pdf'] }];

/** A percentage of "Mark as read" that counts as already read. */
const readThreshold = 99;


export function Sidebar({
  currentPath,
  toc,
  currentChapterId,
  allBookMeta,
  onBookMetaRefresh,
  sidebarOpen,
  onOpenBook,
  onClose,
  onRemoveBook,
}: SidebarProps) {
  const [libraryPaths, setLibraryPaths] = useState<string[]>([]);
  const [activeTab, setActiveTab] = useState<SidebarTab>('library');
  const [menuPath, setMenuPath] = useState<string | null>(null);
  const [removalPath, setRemovalPath] = useState<string | null>(null);
  const chaptersShown = useRef(false);

  useEffect(() => {
    let ignore = false;
    AppStore.getRecentFiles().then((paths) => {
      if (!ignore) setLibraryPaths(paths);
    }, logFailure);
    return () => {
      ignore = true;
    };
  }, []);

  // Tab rules, in this order.
  useEffect(() => {
    chaptersShown.current = false;
    setActiveTab('library');
  }, [currentPath]);

  useEffect(() => {
    if (activeTab === 'library') onBookMetaRefresh();
  }, [activeTab, onBookMetaRefresh]);

  useEffect(() => {
    if (toc.length > 0 && !chaptersShown.current) {
      chaptersShown.current = true;
      setActiveTab('chapters');
    }
  }, [toc]);

  // Any click on the page closes an open menu. Attached a tick later, so the click that opened
  // the menu does not close it again.
  useEffect(() => {
    if (menuPath === null) return;
    const close = () => setMenuPath(null);
    const timer = setTimeout(() => document.addEventListener('click', close), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', close);
    };
  }, [menuPath]);

  const openFromDialog = async () => {
    const path = await openFileDialog({ filters: bookFilters });
    if (typeof path !== 'string' || path === '') return;
    await AppStore.addRecentFile(path);
    setLibraryPaths((paths) =>
      [path, ...paths.filter((other) => other !== path)].slice(0, recentFilesLimit),
    );
    onOpenBook(path);
  };

  const selectBook = (path: string) => {
    if (path === currentPath) return;
    setMenuPath(null);
    onOpenBook(path);
  };

  const toggleMenu = (event: MouseEvent, path: string) => {
    event.stopPropagation();
    setMenuPath((open) => (open === path ? null : path));
  };

  const markAsRead = async (path: string) => {
    setMenuPath(null);
    await AppStore.updateBookMeta(path, { percentage: 100 });
    onBookMetaRefresh();
  };

  const requestRemoval = (path: string) => {
    setMenuPath(null);
    setRemovalPath(path);
  };

  const confirmRemoval = async () => {
    if (removalPath === null) return;
    const path = removalPath;
    setRemovalPath(null);
    await AppStore.removeRecentFile(path);
    setLibraryPaths((paths) => paths.filter((other) => other !== path));
    onRemoveBook?.(path);
  };

  const renderEntry = (path: string) => {
    const meta = allBookMeta[path];
    const percentage = meta?.percentage;
    const hasPercentage = typeof percentage === 'number';
    const active = path === currentPath;
    return (
      <li
        key={path}
        className={active ? 'recent-item active' : 'recent-item'}
        title={path}
        onClick={() => selectBook(path)}
      >
        <div className="recent-item-main">
          <span className="recent-name">{meta?.title || fileNameFromPath(path)}</span>
          <div className="recent-item-actions">
            <button
              className="recent-item-menu-btn"
              title="Options"
              aria-label="Book options"
              onClick={(event) => toggleMenu(event, path)}
            >
              {'\u22EE'}
            </button>
            {menuPath === path && (
              <div className="recent-item-dropdown" onClick={(event) => event.stopPropagation()}>
                <button
                  disabled={hasPercentage && percentage >= readThreshold}
                  onClick={() => void markAsRead(path).catch(logFailure)}
                >
                  Mark as read
                </button>
                <button onClick={() => requestRemoval(path)}>Remove from list</button>
              </div>
            )}
          </div>
        </div>
        {hasPercentage && (
          <>
            <span className="recent-pct">{`${Math.round(percentage)}%`}</span>
            <div className="recent-progress-bar">
              <div className="recent-progress-fill" style={{ width: `${percentage}%` }} />
            </div>
          </>
        )}
      </li>
    );
  };

  return (
    <aside className={sidebarOpen ? 'sidebar' : 'sidebar collapsed'}>
      <div className="sidebar-tabs">
        <button
          className={activeTab === 'library' ? 'sidebar-tab active' : 'sidebar-tab'}
          onClick={() => setActiveTab('library')}
        >
          Library
        </button>
        <button
          className={activeTab === 'chapters' ? 'sidebar-tab active' : 'sidebar-tab'}
          disabled={toc.length === 0}
          onClick={() => setActiveTab('chapters')}
        >
          Chapters
        </button>
        <button
          className="sidebar-close-btn"
          title="Close sidebar"
          aria-label="Close sidebar"
          onClick={onClose}
        >
          {'\u2715'}
        </button>
      </div>
      {activeTab === 'library' ? (
        <>
          <button className="open-btn" onClick={() => void openFromDialog().catch(logFailure)}>
            Open Book
          </button>
          <ul className="recent-list">{libraryPaths.map(renderEntry)}</ul>
          <ConfirmDialog
            isOpen={removalPath !== null}
            title="Remove from list"
            message="Remove this book from the library? Your reading progress will be kept."
            confirmLabel="Remove"
            onConfirm={() => void confirmRemoval().catch(logFailure)}
            onCancel={() => setRemovalPath(null)}
          />
        </>
      ) : (
        <div className="chapter-panel">
          <ChapterList items={toc} currentChapterId={currentChapterId} />
        </div>
      )}
    </aside>
  );
}
