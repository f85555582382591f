import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { openFileDialog } from '../host/dialog';
import { AppStore, recentFilesLimit } from '../state/appStore';
import type { BookMeta } from '../state/types';
import type { TocItem } from '../readers/contract';
import { ChapterList } from './ChapterList';
import { ConfirmDialog } from './ConfirmDialog';
import { fileNameFromPath } from '../common/fileNameFromPath';
import { logFailure } from '../common/logFailure';
import { activateOnKey } from '../common/focusable';
import { keepCoveredOutOfTabOrder } from '../common/coveredControls';

type SidebarTab = 'library' | 'chapters';

const tabs: readonly { tab: SidebarTab; label: string }[] = [
  { tab: 'library', label: 'Library' },
  { tab: 'chapters', label: 'Chapters' },
];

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
  const asideRef = useRef<HTMLElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const tabRefs = useRef<Partial<Record<SidebarTab, HTMLButtonElement | null>>>({});
  const openButtonRef = useRef<HTMLButtonElement>(null);
  // The focus was in the panel that a tab change took away: the new tab takes it.
  const refocusTab = useRef(false);
  const wasOpen = useRef(sidebarOpen);

  const showTab = (tab: SidebarTab) => {
    if (panelRef.current?.contains(document.activeElement)) refocusTab.current = true;
    setActiveTab(tab);
  };

  useLayoutEffect(() => {
    if (!refocusTab.current) return;
    refocusTab.current = false;
    tabRefs.current[activeTab]?.focus();
  }, [activeTab]);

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

  // Tab rules, in this order.
  useEffect(() => {
    chaptersShown.current = false;
    showTab('library');
  }, [currentPath]);

  useEffect(() => {
    if (activeTab === 'library') onBookMetaRefresh();
  }, [activeTab, onBookMetaRefresh]);

  useEffect(() => {
    if (toc.length > 0 && !chaptersShown.current) {
      chaptersShown.current = true;
      showTab('chapters');
    }
  }, [toc]);

  // Any click on the page closes an open menu. Attached a tick later, so the click that opened
  // the menu does not close it again. Escape closes it too, handing the focus back to its button.
  useEffect(() => {
    if (menuPath === null) return;
    const close = () => setMenuPath(null);
    const closeOnEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      const actions = document.activeElement?.closest('.recent-item-actions');
      actions?.querySelector<HTMLElement>('.recent-item-menu-btn')?.focus();
      close();
    };
    const timer = setTimeout(() => document.addEventListener('click', close), 0);
    document.addEventListener('keydown', closeOnEscape);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', close);
      document.removeEventListener('keydown', closeOnEscape);
    };
  }, [menuPath]);

  // An opened menu takes the focus on its first command.
  useEffect(() => {
    if (menuPath === null) return;
    asideRef.current?.querySelector<HTMLElement>('.recent-item-dropdown button:not(:disabled)')?.focus();
  }, [menuPath]);

  const openFromDialog = async () => {
    const path = await openFileDialog({ filters: bookFilters });
    if (typeof path !== 'string' || path === '') return;
    await AppStore.addRecentFile(path);
    setLibraryPaths((paths) => [path, ...paths.filter((other) => other !== path)].slice(0, recentFilesLimit));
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

  const requestRemoval = (event: MouseEvent<HTMLElement>, path: string) => {
    // The confirmation hands the focus back to the entry's menu button.
    event.currentTarget.closest('.recent-item-actions')?.querySelector<HTMLElement>('.recent-item-menu-btn')?.focus();
    setMenuPath(null);
    setRemovalPath(path);
  };

  const confirmRemoval = async () => {
    if (removalPath === null) return;
    const path = removalPath;
    setRemovalPath(null);
    await AppStore.removeRecentFile(path);
    const entry = [...(asideRef.current?.querySelectorAll<HTMLElement>('.recent-item') ?? [])].find(
      (item) => item.title === path,
    );
    if (entry?.contains(document.activeElement)) openButtonRef.current?.focus();
    setLibraryPaths((paths) => paths.filter((other) => other !== path));
    onRemoveBook?.(path);
  };

  // Left and Right move between the enabled tabs, as in any tab row.
  const onTabKey = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    event.stopPropagation(); // not a page turn
    const enabled = tabs.filter(({ tab }) => tab === 'library' || toc.length > 0);
    const at = enabled.findIndex(({ tab }) => tab === activeTab);
    const step = event.key === 'ArrowRight' ? 1 : -1;
    const next = enabled[(at + step + enabled.length) % enabled.length].tab;
    setActiveTab(next);
    tabRefs.current[next]?.focus();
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
          <span
            className="recent-name"
            role="button"
            tabIndex={0}
            aria-current={active ? 'true' : undefined}
            onKeyDown={activateOnKey(() => selectBook(path))}
          >
            {meta?.title || fileNameFromPath(path)}
          </span>
          <div className="recent-item-actions">
            <button
              className="recent-item-menu-btn"
              title="Options"
              aria-label="Book options"
              aria-expanded={menuPath === path}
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
                <button onClick={(event) => requestRemoval(event, path)}>Remove from list</button>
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
    <aside ref={asideRef} className={sidebarOpen ? 'sidebar' : 'sidebar collapsed'}>
      <div className="sidebar-tabs">
        <div className="sidebar-tablist" role="tablist" onKeyDown={onTabKey}>
          {tabs.map(({ tab, label }) => (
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
              onClick={() => setActiveTab(tab)}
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
        ref={panelRef}
        id="sidebar-panel"
        className="sidebar-panel"
        role="tabpanel"
        aria-labelledby={`sidebar-tab-${activeTab}`}
      >
        {activeTab === 'library' ? (
          <>
            <button ref={openButtonRef} className="open-btn" onClick={() => void openFromDialog().catch(logFailure)}>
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
          <ChapterList items={toc} currentChapterId={currentChapterId} />
        )}
      </div>
    </aside>
  );
}
