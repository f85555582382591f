import { useCallback, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { activateOnKey } from '../common/focusable';
import { tocDepthLimit, type TocItem } from '../readers/contract';
import { chapterRows, type ChapterRow } from './chapterRows';

// Entries are focused from the keyboard only: they show the focus ring even when the last focus
// came from the pointer (the engine would judge a focus made by script by that one).
const keyboardFocus = { preventScroll: true, focusVisible: true } as FocusOptions;

interface ChapterListProps {
  items: TocItem[];
  currentChapterId: string | null;
}

/** A guess of one entry's height until one is measured: entries are one line each. */
const rowHeightGuess = 30;
/** Entries kept above and below the visible ones, so that a short scroll shows no gap. */
const overscan = 10;
/** Entries shown while the panel has no size yet. */
const unsizedRows = 60;

const nestedStyle = { paddingLeft: '0.75rem' };

/** The row at `depth` that row `index` lies in. */
function ancestorAt(rows: readonly ChapterRow[], index: number, depth: number): number {
  let at = index;
  while (rows[at].depth > depth) at = rows[at].parent;
  return at;
}

/**
 * The chapter tree in its scrolling panel; each nested level sits 0.75rem further in than its
 * parent. Only the entries in view (and a few around them) are made, nested as in the whole
 * tree, so a list of any length costs what a screenful costs. The keys work as on a list of
 * buttons: Tab and Shift+Tab go from entry to entry, Enter and Space open one; the arrows,
 * Page Up and Down, Home and End move too.
 */
export function ChapterList({ items, currentChapterId }: ChapterListProps) {
  const rows = useMemo(() => chapterRows(items, tocDepthLimit), [items]);
  const panelRef = useRef<HTMLDivElement>(null);
  const entries = useRef(new Map<number, HTMLElement>());
  const [view, setView] = useState({ top: 0, height: 0 });
  const [rowHeight, setRowHeight] = useState(rowHeightGuess);
  // The entry the keyboard went to last; shown even while the panel has no size.
  const [anchor, setAnchor] = useState(0);
  const focusedRow = useRef<number | null>(null);
  const pendingFocus = useRef<number | null>(null);

  const readView = useCallback(() => {
    const panel = panelRef.current;
    if (!panel) return;
    const next = { top: panel.scrollTop, height: panel.clientHeight };
    setView((last) => (last.top === next.top && last.height === next.height ? last : next));
  }, []);

  useLayoutEffect(() => {
    readView();
    const panel = panelRef.current;
    if (!panel || typeof ResizeObserver === 'undefined') return;
    const sizes = new ResizeObserver(readView);
    sizes.observe(panel);
    return () => sizes.disconnect();
  }, [readView]);

  let first: number;
  let last: number;
  if (view.height > 0) {
    first = Math.max(0, Math.floor(view.top / rowHeight) - overscan);
    last = Math.min(rows.length, Math.ceil((view.top + view.height) / rowHeight) + overscan);
  } else {
    first = Math.max(0, Math.min(anchor - overscan, rows.length - unsizedRows));
    last = Math.min(rows.length, first + unsizedRows);
  }

  useLayoutEffect(() => {
    const measured = entries.current.values().next().value?.offsetHeight ?? 0;
    if (measured > 0 && measured !== rowHeight) setRowHeight(measured);
  }, [first, last, rowHeight]);

  useLayoutEffect(() => {
    const target = pendingFocus.current;
    if (target !== null && entries.current.has(target)) {
      pendingFocus.current = null;
      entries.current.get(target)!.focus(keyboardFocus);
    }
    // The focused entry scrolled out and was taken away: the panel keeps the focus for it.
    const focused = focusedRow.current;
    if (focused !== null && !entries.current.has(focused)) {
      const active = document.activeElement;
      if (!active || active === document.body) panelRef.current?.focus({ preventScroll: true });
    }
  });

  const moveTo = (target: number) => {
    const row = Math.max(0, Math.min(rows.length - 1, target));
    const panel = panelRef.current;
    if (panel && panel.clientHeight > 0) {
      const top = row * rowHeight;
      if (top < panel.scrollTop) panel.scrollTop = top;
      else if (top + rowHeight > panel.scrollTop + panel.clientHeight)
        panel.scrollTop = top + rowHeight - panel.clientHeight;
      readView();
    }
    setAnchor(row);
    const shown = entries.current.get(row);
    if (shown) shown.focus(keyboardFocus);
    else pendingFocus.current = row;
  };

  const pageRows = () => Math.max(1, Math.floor((panelRef.current?.clientHeight ?? 0) / rowHeight) - 1);

  // The keys that move from entry `from`; true when one was taken.
  const move = (event: KeyboardEvent, from: number): boolean => {
    const steps: Record<string, number | undefined> = {
      ArrowDown: 1,
      ArrowUp: -1,
      PageDown: pageRows(),
      PageUp: -pageRows(),
      Home: -from,
      End: rows.length - 1 - from,
    };
    let step = steps[event.key];
    if (event.key === 'Tab') {
      step = event.shiftKey ? -1 : 1;
      // Past the first or the last entry, Tab leaves the list.
      if (from + step < 0 || from + step >= rows.length) return false;
    }
    if (step === undefined || event.altKey || event.ctrlKey || event.metaKey) return false;
    event.preventDefault();
    event.stopPropagation(); // not a page turn
    moveTo(from + step);
    return true;
  };

  const onPanelKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || rows.length === 0) return;
    const from = focusedRow.current ?? first;
    if (event.key === 'Tab' && !event.shiftKey) {
      event.preventDefault();
      moveTo(from);
    } else move(event, from);
  };

  const entry = (index: number) => {
    const { item } = rows[index];
    const current = item.id !== false && item.id === currentChapterId;
    return (
      <div
        ref={(element) => {
          if (element) entries.current.set(index, element);
          else entries.current.delete(index);
        }}
        className={current ? 'chapter-item current' : 'chapter-item'}
        title={item.label}
        role="button"
        tabIndex={0}
        aria-current={current ? 'true' : undefined}
        onClick={() => item.navigate()}
        onFocus={() => {
          focusedRow.current = index;
        }}
        onKeyDown={(event) => {
          if (!move(event, index)) activateOnKey(() => item.navigate())(event);
        }}
      >
        {item.label}
      </div>
    );
  };

  // The rows first to last, nested: a row's ancestors above the window still hold it, without their entries.
  let next = first;
  const level = (depth: number): ReactNode[] => {
    const out: ReactNode[] = [];
    while (next < last && rows[next].depth >= depth) {
      const row = rows[next];
      const own = row.depth === depth;
      const index = own ? next++ : ancestorAt(rows, next, depth);
      const inner = next < last && rows[next].depth > depth ? level(depth + 1) : null;
      const { position, siblings } = rows[index];
      out.push(
        <li key={index} aria-posinset={position} aria-setsize={siblings}>
          {own && entry(index)}
          {inner && (
            <ul className="chapter-list" style={nestedStyle}>
              {inner}
            </ul>
          )}
        </li>,
      );
    }
    return out;
  };
  const shown = level(0);

  return (
    <div
      ref={panelRef}
      className="chapter-panel"
      tabIndex={-1}
      onScroll={readView}
      onKeyDown={onPanelKey}
      onBlur={(event) => {
        const to = event.relatedTarget;
        if (to instanceof Node && !event.currentTarget.contains(to)) focusedRow.current = null;
      }}
    >
      <ul
        className="chapter-list"
        style={{ paddingTop: first * rowHeight, paddingBottom: (rows.length - last) * rowHeight }}
      >
        {shown}
      </ul>
    </div>
  );
}
