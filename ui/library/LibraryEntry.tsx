import { useEffect, useRef, type MouseEvent } from 'react';
import { activateOnKey } from '../common/focusable';
import { fileNameFromPath } from '../common/fileNameFromPath';
import { logFailure } from '../common/logFailure';
import type { BookMeta } from '../state/types';

/** A percentage of "Mark as read" that counts as already read. */
const readThreshold = 99;

interface LibraryEntryProps {
  path: string;
  meta: BookMeta | undefined;
  active: boolean;
  menuOpen: boolean;
  /** The entry's element, or null when it goes. */
  onElement: (element: HTMLLIElement | null) => void;
  onSelect: () => void;
  onToggleMenu: () => void;
  onCloseMenu: () => void;
  onMarkAsRead: () => Promise<void>;
  onRequestRemoval: () => void;
}

/** One book of the library list: its name, its progress and its menu. */
export function LibraryEntry({
  path,
  meta,
  active,
  menuOpen,
  onElement,
  onSelect,
  onToggleMenu,
  onCloseMenu,
  onMarkAsRead,
  onRequestRemoval,
}: LibraryEntryProps) {
  const actions = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  const firstCommand = useRef<HTMLButtonElement>(null);
  const secondCommand = useRef<HTMLButtonElement>(null);
  const percentage = meta?.percentage;
  const hasPercentage = typeof percentage === 'number';

  // Opened, the menu takes the focus on its first command that can be used.
  useEffect(() => {
    if (menuOpen) (firstCommand.current?.disabled ? secondCommand.current : firstCommand.current)?.focus();
  }, [menuOpen]);

  // Any click on the page closes the open menu. Attached a tick later, so the click that opened
  // it does not close it again. Escape closes it too, handing the focus held in it back to its button.
  useEffect(() => {
    if (!menuOpen) return;
    const closeOnEscape = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (actions.current?.contains(document.activeElement)) menuButton.current?.focus();
      onCloseMenu();
    };
    const timer = setTimeout(() => document.addEventListener('click', onCloseMenu), 0);
    document.addEventListener('keydown', closeOnEscape);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', onCloseMenu);
      document.removeEventListener('keydown', closeOnEscape);
    };
  }, [menuOpen, onCloseMenu]);

  const toggleMenu = (event: MouseEvent) => {
    event.stopPropagation();
    onToggleMenu();
  };

  const requestRemoval = () => {
    // The confirmation hands the focus back to the entry's menu button.
    menuButton.current?.focus();
    onRequestRemoval();
  };

  return (
    <li ref={onElement} className={active ? 'recent-item active' : 'recent-item'} title={path} onClick={onSelect}>
      <div className="recent-item-main">
        <span
          className="recent-name"
          role="button"
          tabIndex={0}
          aria-current={active ? 'true' : undefined}
          onKeyDown={activateOnKey(onSelect)}
        >
          {meta?.title || fileNameFromPath(path)}
        </span>
        <div ref={actions} className="recent-item-actions">
          <button
            ref={menuButton}
            className="recent-item-menu-btn"
            title="Options"
            aria-label="Book options"
            aria-expanded={menuOpen}
            onClick={toggleMenu}
          >
            {'\u22EE'}
          </button>
          {menuOpen && (
            <div className="recent-item-dropdown" onClick={(event) => event.stopPropagation()}>
              <button
                ref={firstCommand}
                disabled={hasPercentage && percentage >= readThreshold}
                onClick={() => void onMarkAsRead().catch(logFailure)}
              >
                Mark as read
              </button>
              <button ref={secondCommand} onClick={requestRemoval}>
                Remove from list
              </button>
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
}
