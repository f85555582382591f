import { useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from 'react';

export type SidebarTab = 'library' | 'chapters';

export const sidebarTabs: readonly { tab: SidebarTab; label: string }[] = [
  { tab: 'library', label: 'Library' },
  { tab: 'chapters', label: 'Chapters' },
];

interface TabState {
  /** The book these choices belong to. */
  path: string | null;
  tab: SidebarTab;
  /** The book's first non-empty chapter list has brought up its tab. */
  chaptersShown: boolean;
}

/**
 * The sidebar's tab, worked out while rendering: "library" for each new current book, then
 * "chapters" once, when that book's first non-empty chapter list arrives; in between and after,
 * whichever the user picks. A tab change that takes away the panel holding the focus hands it
 * to the new tab.
 */
export function useSidebarTabs(currentPath: string | null, chaptersAvailable: boolean) {
  const [state, setState] = useState<TabState>({ path: currentPath, tab: 'library', chaptersShown: false });
  let next = state;
  if (next.path !== currentPath) next = { path: currentPath, tab: 'library', chaptersShown: false };
  if (chaptersAvailable && !next.chaptersShown) next = { ...next, tab: 'chapters', chaptersShown: true };
  if (next !== state) setState(next);
  const activeTab = next.tab;

  const tabRefs = useRef<Partial<Record<SidebarTab, HTMLButtonElement | null>>>({});
  // Whether the focus is in the tab panel; still true when its holder was taken away with it.
  const focusInPanel = useRef(false);
  const panelFocus = {
    onFocus: () => {
      focusInPanel.current = true;
    },
    onBlur: (event: FocusEvent) => {
      const to = event.relatedTarget;
      if (to instanceof Node && !event.currentTarget.contains(to)) focusInPanel.current = false;
    },
  };

  useLayoutEffect(() => {
    const active = document.activeElement;
    if (focusInPanel.current && (!active || active === document.body)) tabRefs.current[activeTab]?.focus();
  }, [activeTab]);

  const selectTab = (tab: SidebarTab) => setState((last) => ({ ...last, tab }));

  // Left and Right move between the enabled tabs, as in any tab row.
  const onTabKey = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    event.stopPropagation(); // not a page turn
    const enabled = sidebarTabs.filter(({ tab }) => tab === 'library' || chaptersAvailable);
    const at = enabled.findIndex(({ tab }) => tab === activeTab);
    const step = event.key === 'ArrowRight' ? 1 : -1;
    const tab = enabled[(at + step + enabled.length) % enabled.length].tab;
    selectTab(tab);
    tabRefs.current[tab]?.focus();
  };

  return { activeTab, selectTab, onTabKey, tabRefs, panelFocus };
}
