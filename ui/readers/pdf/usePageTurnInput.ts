import { useEffect, type RefObject } from 'react';
import { useLatest } from '../useLatest';
import { createWheelLock } from '../wheelLock';
import { clampPage } from './pages';

const forwardKeys = new Set(['ArrowRight', 'ArrowDown']);
const backKeys = new Set(['ArrowLeft', 'ArrowUp']);

/**
 * Page turns by the arrow keys anywhere on the page's window and by the wheel over the page
 * area, at most one wheel turn per `wheelTurnIntervalMs`. The wheel never scrolls.
 */
export function usePageTurnInput(
  pageAreaRef: RefObject<HTMLElement>,
  pageCount: number,
  setPageNumber: (update: (page: number) => number) => void,
): void {
  const countRef = useLatest(pageCount);

  useEffect(() => {
    const wheelLock = createWheelLock();
    const turn = (step: number) => setPageNumber((page) => clampPage(page + step, countRef.current));

    const onKeyDown = (event: KeyboardEvent) => {
      if (forwardKeys.has(event.key)) turn(1);
      else if (backKeys.has(event.key)) turn(-1);
    };

    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      if (!wheelLock.take()) return;
      if (event.deltaY > 0) turn(1);
      else if (event.deltaY < 0) turn(-1);
    };

    const area = pageAreaRef.current;
    window.addEventListener('keydown', onKeyDown);
    area?.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      area?.removeEventListener('wheel', onWheel);
      wheelLock.release();
    };
  }, [pageAreaRef, setPageNumber, countRef]);
}
