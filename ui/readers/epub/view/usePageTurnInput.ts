// Page turns from the keyboard and the wheel: key presses on the page's window, and the
// "epub-keydown" and "epub-wheel" messages that the book's documents post.

import { useEffect } from 'react';
import { acceptFrameMessage } from './frameMessages';
import { useLatest } from '../../useLatest';
import { createWheelLock } from '../../wheelLock';

interface PageTurnInput {
  turnNext: () => void;
  turnPrev: () => void;
  /** The book runs right to left: the left arrow goes on, the right arrow goes back. */
  rightToLeft: () => boolean;
}

export function usePageTurnInput({ turnNext, turnPrev, rightToLeft }: PageTurnInput) {
  const turns = useLatest({ turnNext, turnPrev, rightToLeft });

  useEffect(() => {
    const wheelLock = createWheelLock();

    const turnFor = (key: string) => {
      const forward = turns.current.rightToLeft() ? 'ArrowLeft' : 'ArrowRight';
      if (key !== 'ArrowRight' && key !== 'ArrowLeft') return;
      if (key === forward) turns.current.turnNext();
      else turns.current.turnPrev();
    };

    const onKeyDown = (event: KeyboardEvent) => turnFor(event.key);

    const onMessage = (event: MessageEvent) => {
      const key = acceptFrameMessage(event, 'epub-keydown');
      if (key) {
        turnFor(key.key);
        return;
      }
      const wheel = acceptFrameMessage(event, 'epub-wheel');
      if (!wheel || !wheelLock.take()) return;
      if (wheel.deltaY > 0) turns.current.turnNext();
      else if (wheel.deltaY < 0) turns.current.turnPrev();
    };

    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('message', onMessage);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('message', onMessage);
      wheelLock.release();
    };
  }, [turns]);
}
