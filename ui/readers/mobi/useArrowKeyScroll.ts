import { useEffect, type RefObject } from 'react';

/** Share of the visible height that one arrow key scrolls. */
const arrowScrollShare = 0.85;

/**
 * While mounted, ArrowDown and ArrowUp scroll the container smoothly by 85 % of its visible
 * height wherever the focus is; other keys are left alone. The listener sits in the bubbling
 * phase, so an open dialog, which keeps its keys to itself, is never scrolled behind.
 */
export function useArrowKeyScroll(container: RefObject<HTMLElement>): void {
  useEffect(() => {
    function onKeyDown(event: KeyboardEvent): void {
      if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
      const element = container.current;
      if (!element) return;
      event.preventDefault();
      const step = element.clientHeight * arrowScrollShare;
      element.scrollBy({ top: event.key === 'ArrowDown' ? step : -step, behavior: 'smooth' });
    }
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [container]);
}
