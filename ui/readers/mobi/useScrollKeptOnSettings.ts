import { useEffect, type MutableRefObject, type RefObject } from 'react';
import type { ReaderSettings } from '../../state/types';
import { keepFraction } from './scrollProgress';

/**
 * After a change of font family, size or line spacing re-flows the book, scrolls so that the
 * same fraction of it stays at the top, in the next animation frame.
 */
export function useScrollKeptOnSettings(
  settings: ReaderSettings,
  container: RefObject<HTMLElement>,
  content: RefObject<HTMLElement>,
  fraction: MutableRefObject<number>,
): void {
  const { fontFamily, fontSize, lineHeight } = settings;
  useEffect(() => {
    if (!content.current?.shadowRoot?.hasChildNodes()) return;
    const frame = requestAnimationFrame(() => {
      if (container.current) keepFraction(container.current, fraction.current);
    });
    return () => cancelAnimationFrame(frame);
  }, [fontFamily, fontSize, lineHeight, container, content, fraction]);
}
