// Page turns from the keyboard and the wheel: key presses on the page's window, and the
// "epub-keydown" and "epub-wheel" messages that the book's documents post.

import { useEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import { acceptFrameMessage } from '../../shell/readerView';

/** At most one wheel turn per this many milliseconds. */
export const wheelTurnIntervalMs = 300;

interface PageTurnInput {
  turnNext: () => void;
  turnPrev: () => void;
  /** The book area, whose own wheel events count only while the frames are inert. */
  bookAreaRef: RefObject<HTMLElement>;
  framesInertRef: MutableRefObject<boolean>;
}

export function usePageTurnInput({ turnNext, turnPrev, bookAreaRef, framesInertRef }: PageTurnInput) {
  const turns = useRef({ turnNext, turnPrev });
  useEffect(() => {
    turns.current = { turnNext, turnPrev };
  });

  useEffect(() => {
    let wheelLock = false;
    let wheelTimer: ReturnType<typeof setTimeout> | null = null;

    const turnFor = (key: string) => {
      if (key === 'ArrowRight') turns.current.turnNext();
      else if (key === 'ArrowLeft') turns.current.turnPrev();
    };

    const onKeyDown = (event: KeyboardEvent) => turnFor(event.key);

    const onMessage = (event: MessageEvent) => {
      const key = acceptFrameMessage(event, 'epub-keydown');
      if (key) {
        turnFor(key.key);
        return;
      }
      const wheel = acceptFrameMessage(event, 'epub-wheel');
      if (!wheel || wheelLock) return;
      wheelLock = true;
      wheelTimer = setTimeout(() => {
        wheelLock = false;
        wheelTimer = null;
      }, wheelTurnIntervalMs);
      if (wheel.deltaY > 0) turns.current.turnNext();
      else if (wheel.deltaY < 0) turns.current.turnPrev();
    };

    // With inert frames the pointer's wheel lands on the book area itself.
    const area = bookAreaRef.current;
    const onAreaWheel = (event: WheelEvent) => {
      if (framesInertRef.current) window.postMessage({ type: 'epub-wheel', deltaY: event.deltaY }, '/');
    };

    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('message', onMessage);
    area?.addEventListener('wheel', onAreaWheel, { passive: true });
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('message', onMessage);
      area?.removeEventListener('wheel', onAreaWheel);
      if (wheelTimer !== null) clearTimeout(wheelTimer);
    };
  }, [bookAreaRef, framesInertRef]);
}
