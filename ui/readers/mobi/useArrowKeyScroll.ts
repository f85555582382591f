import { useEffect, type RefObject } from 'react';

/** Share of the visible height that one arrow key scrolls. */
export const arrowScrollShare = 0.85;

/**
 * While mounted, ArrowDown and ArrowUp scroll the container smoothly by 85 % of its visible
 * height wherever the focus is, a dialog's field included; other keys are left alone.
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
    window.addEventListener('keydown', onKeyDown, { capture: true });
    return () => window.removeEventListener('keydown', onKeyDown, { capture: true });
  }, [container]);
}
