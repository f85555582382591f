// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Theme } from '../state/types';
import { Toolbar } from './Toolbar';

afterEach(cleanup);

interface State {
  bookTitle: string | null;
  theme: Theme;
  sidebarOpen: boolean;
  autoHideUI: boolean;
}

function renderToolbar(state: State, withStats = true) {
  const handlers = {
    onThemeToggle: vi.fn(),
    onSidebarToggle: vi.fn(),
    onAutoHideToggle: vi.fn(),
    onSettingsClick: vi.fn(),
    onStatsClick: vi.fn(),
  };
  const { container } = render(
    <Toolbar {...state} {...handlers} onStatsClick={withStats ? handlers.onStatsClick : undefined} />,
  );
  const header = container.querySelector('header.toolbar')!;
  const buttons = [...header.querySelectorAll('button')].map((button) => ({
    element: button,
    glyph: button.textContent,
    tooltip: button.title,
    label: button.getAttribute('aria-label'),
    inControls: button.parentElement!.classList.contains('toolbar-controls'),
  }));
  const title = header.querySelector('span.toolbar-title')!.textContent;
  return { header, buttons, title, handlers };
}

describe('Toolbar', () => {
  it('lays out six positions with glyphs, tooltips and labels for each state', () => {
    const on = renderToolbar({ bookTitle: 'Dune', theme: 'dark', sidebarOpen: true, autoHideUI: true });
    expect([...on.header.children].map((el) => el.className)).toEqual([
      'toolbar-btn',
      'toolbar-title',
      'toolbar-controls',
    ]);
    expect(on.buttons.every((b) => b.element.classList.contains('toolbar-btn'))).toBe(true);
    expect(on.buttons.map(({ glyph, tooltip, label, inControls }) => [glyph, tooltip, label, inControls])).toEqual([
      ['\u25C0', 'Hide sidebar', 'Toggle sidebar', false],
      ['\u{1F4CA}', 'Statistics', 'Statistics', true],
      ['\u2699', 'Settings', 'Settings', true],
      ['\u{1F441}', 'Auto-hide UI: on (header/footer fade when idle)', 'Toggle auto-hide UI', true],
      ['\u2600\uFE0F', 'Switch to light', 'Toggle theme', true],
    ]);
    expect(on.buttons[0].element.style.fontSize).toBe('1.1rem');
    cleanup();

    const off = renderToolbar({ bookTitle: null, theme: 'light', sidebarOpen: false, autoHideUI: false });
    expect(off.buttons.map(({ glyph, tooltip }) => [glyph, tooltip])).toEqual([
      ['\u2630', 'Show sidebar'],
      ['\u{1F4CA}', 'Statistics'],
      ['\u2699', 'Settings'],
      ['\u{1F4CC}', 'Auto-hide UI: off (always visible)'],
      ['\u{1F319}', 'Switch to dark'],
    ]);
  });

  it('calls each button its own callback and leaves out statistics without a handler', () => {
    const { buttons, handlers } = renderToolbar({
      bookTitle: null,
      theme: 'light',
      sidebarOpen: true,
      autoHideUI: false,
    });
    const called: string[] = [];
    for (const [name, fn] of Object.entries(handlers)) fn.mockImplementation(() => called.push(name));
    for (const button of buttons) fireEvent.click(button.element);
    expect(called).toEqual(['onSidebarToggle', 'onStatsClick', 'onSettingsClick', 'onAutoHideToggle', 'onThemeToggle']);
    cleanup();
    const noStats = renderToolbar({ bookTitle: null, theme: 'light', sidebarOpen: true, autoHideUI: false }, false);
    expect(noStats.buttons.map((b) => b.label)).toEqual([
      'Toggle sidebar',
      'Settings',
      'Toggle auto-hide UI',
      'Toggle theme',
    ]);
  });

  it.each([
    [null, 'Lumetra E-Book Reader'],
    ['', ''],
    ['Error loading PDF', 'Error loading PDF'],
  ])('title %j shows %j', (bookTitle, expected) => {
    expect(renderToolbar({ bookTitle, theme: 'light', sidebarOpen: true, autoHideUI: false }).title).toBe(expected);
  });
});
