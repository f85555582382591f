import type { Ref } from 'react';
import type { Theme } from '../state/types';

const productName = 'Lumetra E-Book Reader';

interface ToolbarProps {
  bookTitle: string | null;
  theme: Theme;
  sidebarOpen: boolean;
  autoHideUI: boolean;
  onThemeToggle: () => void;
  onSidebarToggle: () => void;
  onAutoHideToggle: () => void;
  onSettingsClick: () => void;
  onStatsClick?: () => void;
  sidebarToggleRef?: Ref<HTMLButtonElement>;
}

export function Toolbar({
  bookTitle,
  theme,
  sidebarOpen,
  autoHideUI,
  onThemeToggle,
  onSidebarToggle,
  onAutoHideToggle,
  onSettingsClick,
  onStatsClick,
  sidebarToggleRef,
}: ToolbarProps) {
  const dark = theme === 'dark';
  return (
    <header className="toolbar">
      {/* The open sidebar covers the toggle: Tab skips it, the sidebar's own close button serves. */}
      <button
        ref={sidebarToggleRef}
        className="toolbar-btn"
        style={{ fontSize: '1.1rem' }}
        tabIndex={sidebarOpen ? -1 : undefined}
        title={sidebarOpen ? 'Hide sidebar' : 'Show sidebar'}
        aria-label="Toggle sidebar"
        onClick={onSidebarToggle}
      >
        {sidebarOpen ? '\u25C0' : '\u2630'}
      </button>
      <span className="toolbar-title">{bookTitle ?? productName}</span>
      <div className="toolbar-controls">
        {onStatsClick && (
          <button className="toolbar-btn" title="Statistics" aria-label="Statistics" onClick={onStatsClick}>
            {'\u{1F4CA}'}
          </button>
        )}
        <button className="toolbar-btn" title="Settings" aria-label="Settings" onClick={onSettingsClick}>
          {'\u2699'}
        </button>
        <button
          className="toolbar-btn"
          title={autoHideUI ? 'Auto-hide UI: on (header/footer fade when idle)' : 'Auto-hide UI: off (always visible)'}
          aria-label="Toggle auto-hide UI"
          onClick={onAutoHideToggle}
        >
          {autoHideUI ? '\u{1F441}' : '\u{1F4CC}'}
        </button>
        <button
          className="toolbar-btn"
          title={dark ? 'Switch to light' : 'Switch to dark'}
          aria-label="Toggle theme"
          onClick={onThemeToggle}
        >
          {dark ? '\u2600\uFE0F' : '\u{1F319}'}
        </button>
      </div>
    </header>
  );
}
