import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { openFileDialog } from '../host/dialog';
import { AppStore } from '../state/appStore';
import { withoutRecentFile, withRecentFile } from '../state/recentFiles';
import type { BookMeta } from '../state/types';
import type { TocItem } from '../readers/contract';
import { ChapterList } from './ChapterList';
import { ConfirmDialog } from './ConfirmDialog';
import { LibraryEntry } from './LibraryEntry';
import { sidebarTabs, useSidebarTabs } from './useSidebarTabs';
import { logFailure } from '../common/logFailure';
import { keepCoveredOutOfTabOrder } from '../common/coveredControls';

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
  const [menuPath, setMenuPath] = useState<string | null>(null);
  const [removalPath, setRemovalPath] = useState<string | null>(null);
  const { activeTab, selectTab, onTabKey, tabRefs, panelFocus } = useSidebarTabs(currentPath, toc.length > 0);
  const asideRef = useRef<HTMLElement>(null);
  const openButtonRef = useRef<HTMLButtonElement>(null);
  const entries = useRef(new Map<string, HTMLLIElement>());
  const wasOpen = useRef(sidebarOpen);

  // A collapsed sidebar is out of the Tab order; opened, it takes the focus on its tab.
  useLayoutEffect(() => {
    asideRef.current?.toggleAttribute('inert', !sidebarOpen);
    if (sidebarOpen && !wasOpen.current && !asideRef.current?.contains(document.activeElement)) {
      tabRefs.current[activeTab]?.focus();
    }
    wasOpen.current = sidebarOpen;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs when the sidebar opens or closes, focusing the tab shown then
  }, [sidebarOpen]);

  // The open sidebar lies over the page beside it: the controls it covers leave the Tab order.
  useLayoutEffect(() => {
    const aside = asideRef.current;
    const page = aside?.parentElement;
    if (!sidebarOpen || !aside || !page) return;
    return keepCoveredOutOfTabOrder(aside, page);
  }, [sidebarOpen]);

  useEffect(() => {
    let ignore = false;
    AppStore.getRecentFiles().then((paths) => {
      if (!ignore) setLibraryPaths(paths);
    }, logFailure);
    return () => {
      ignore = true;
    };
  }, []);

  // The list shows the stored titles and percentages each time it comes up.
  useEffect(() => {
    if (activeTab === 'library') onBookMetaRefresh();
  }, [activeTab, onBookMetaRefresh]);

  const closeMenu = useCallback(() => setMenuPath(null), []);

  const openFromDialog = async () => {
    const path = await openFileDialog({ filters: bookFilters });
    if (typeof path !== 'string' || path === '') return;
    await AppStore.addRecentFile(path);
    setLibraryPaths((paths) => withRecentFile(paths, path));
    onOpenBook(path);
  };

  const selectBook = (path: string) => {
    if (path === currentPath) return;
    setMenuPath(null);
    onOpenBook(path);
  };

  const markAsRead = async (path: string) => {
    setMenuPath(null);
    await AppStore.updateBookMeta(path, { percentage: 100 });
    onBookMetaRefresh();
  };

  const confirmRemoval = async () => {
    if (removalPath === null) return;
    const path = removalPath;
    setRemovalPath(null);
    await AppStore.removeRecentFile(path);
    if (entries.current.get(path)?.contains(document.activeElement)) openButtonRef.current?.focus();
    setLibraryPaths((paths) => withoutRecentFile(paths, path));
    onRemoveBook?.(path);
  };

  return (
    <aside ref={asideRef} className={sidebarOpen ? 'sidebar' : 'sidebar collapsed'}>
      <div className="sidebar-tabs">
        <div className="sidebar-tablist" role="tablist" onKeyDown={onTabKey}>
          {sidebarTabs.map(({ tab, label }) => (
            <button
              key={tab}
              ref={(button) => {
                tabRefs.current[tab] = button;
              }}
              id={`sidebar-tab-${tab}`}
              className={activeTab === tab ? 'sidebar-tab active' : 'sidebar-tab'}
              role="tab"
              aria-selected={activeTab === tab}
              aria-controls="sidebar-panel"
              tabIndex={activeTab === tab ? 0 : -1}
              disabled={tab === 'chapters' && toc.length === 0}
              onClick={() => selectTab(tab)}
            >
              {label}
            </button>
          ))}
        </div>
        <button className="sidebar-close-btn" title="Close sidebar" aria-label="Close sidebar" onClick={onClose}>
          {'\u2715'}
        </button>
      </div>
      <div
        id="sidebar-panel"
        className="sidebar-panel"
        role="tabpanel"
        aria-labelledby={`sidebar-tab-${activeTab}`}
        {...panelFocus}
      >
        {activeTab === 'library' ? (
          <>
            <button ref={openButtonRef} className="open-btn" onClick={() => void openFromDialog().catch(logFailure)}>
              Open Book
            </button>
            <ul className="recent-list">
              {libraryPaths.map((path) => (
                <LibraryEntry
                  key={path}
                  path={path}
                  meta={allBookMeta[path]}
                  active={path === currentPath}
                  menuOpen={menuPath === path}
                  onElement={(element) => {
                    if (element) entries.current.set(path, element);
                    else entries.current.delete(path);
                  }}
                  onSelect={() => selectBook(path)}
                  onToggleMenu={() => setMenuPath((open) => (open === path ? null : path))}
                  onCloseMenu={closeMenu}
                  onMarkAsRead={() => markAsRead(path)}
                  onRequestRemoval={() => {
                    setMenuPath(null);
                    setRemovalPath(path);
                  }}
                />
              ))}
            </ul>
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
          <ChapterList items={toc} currentChapterId={currentChapterId} />
        )}
      </div>
    </aside>
  );
}
