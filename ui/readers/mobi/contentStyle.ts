import type { CSSProperties } from 'react';
import type { ReaderSettings } from '../../state/types';

const defaultFontFamily = 'Georgia, serif';
/** The text size in rem that the size setting scales: 100 (%) and none draw it as it is. */
const baseFontSizeRem = 1.1;
const defaultLineHeight = 1.7;
const columnMaxWidthPx = 720;

/**
 * The scrolled column, never wider than the reading area; without a background of its own the
 * theme's shows through.
 */
export function scrollContainerStyle(settings: ReaderSettings): CSSProperties {
  return {
    flex: 1,
    overflow: 'auto',
    width: '100%',
    maxWidth: columnMaxWidthPx,
    margin: '0 auto',
    padding: '1.5rem',
    ...(settings.backgroundColor ? { background: settings.backgroundColor } : {}),
  };
}

/** The book's text, a word too long for the column broken; the font colour of the settings is not applied. */
export function contentStyle(settings: ReaderSettings): CSSProperties {
  return {
    overflowWrap: 'anywhere',
    fontFamily: settings.fontFamily || defaultFontFamily,
    fontSize: `${String(Math.round(baseFontSizeRem * (settings.fontSize ?? 100) * 10) / 1000)}rem`,
    lineHeight: settings.lineHeight ?? defaultLineHeight,
    color: 'var(--fg)',
  };
}
