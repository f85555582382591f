import type { ReaderSettings, Theme } from '../../state/types';
import { luminance } from './luminance';
import { themePalette } from './themePalette';

/** Id of the one style element that carries the reader's look in a content document. */
export const themeStyleId = '__epub_theme__';

const darkText = '#1a1a1a';
const lightText = '#e8e8e0';

function textColorFor(background: string, settings: ReaderSettings | undefined): string {
  if (settings?.fontColor) return settings.fontColor;
  return luminance(background) > 0.5 ? darkText : lightText;
}

/** The look every element keeps: face and spacing. The size is the root's alone. */
function declarations(settings: ReaderSettings | undefined): string {
  let text = '';
  if (settings?.fontFamily) text += `font-family:${settings.fontFamily}!important;`;
  if (typeof settings?.lineHeight === 'number' && settings.lineHeight > 0) {
    text += `line-height:${String(settings.lineHeight)}!important;`;
  }
  return text;
}

/** The size setting in percent of the book's own size; 100 and none leave it alone. */
function sizePercent(settings: ReaderSettings | undefined): number | null {
  const size = settings?.fontSize;
  return typeof size === 'number' && Number.isFinite(size) && size > 0 && size !== 100 ? size : null;
}

/**
 * The style sheet text that `applyEpubTheme` writes. The font size scales the root once, so the
 * book's relative sizes (headings, sup, small) keep their proportions: by `rootFontPx`, the root
 * size the book's own style gives, when known, else by a percentage of the default size.
 */
export function epubThemeCss(theme: Theme, settings?: ReaderSettings, rootFontPx?: number): string {
  const background = settings?.backgroundColor ?? themePalette[theme];
  const color = textColorFor(background, settings);
  const extra = declarations(settings);
  const percent = sizePercent(settings);
  const root = `html,body{background-color:${background}!important;color:${color}!important;${extra}}`;
  const inner = extra
    ? `body *{color:${color}!important;background-color:transparent!important;${extra}}`
    : `body *{color:${color}!important;background-color:transparent!important}`;
  if (percent === null) return root + inner;
  const size = rootFontPx ? `${String(roundPx((rootFontPx * percent) / 100))}px` : `${String(percent)}%`;
  return `${root}html{font-size:${size}!important}${inner}`;
}

const roundPx = (px: number) => Math.round(px * 1000) / 1000;

/** The root's font size in pixels as the book's style gives it, with no size of ours in force. */
function bookRootFontPx(doc: Document, style: HTMLElement): number | undefined {
  const view = doc.defaultView;
  if (!view) return undefined;
  style.textContent = '';
  const px = parseFloat(view.getComputedStyle(doc.documentElement).fontSize);
  return Number.isFinite(px) && px > 0 ? px : undefined;
}

/** Writes the theme and the reader settings into one content document. */
export function applyEpubTheme(doc: Document, theme: Theme, settings?: ReaderSettings): void {
  let style = doc.getElementById(themeStyleId);
  if (!style) {
    style = doc.createElement('style');
    style.id = themeStyleId;
    doc.head?.appendChild(style);
  }
  const rootFontPx = sizePercent(settings) === null ? undefined : bookRootFontPx(doc, style);
  style.textContent = epubThemeCss(theme, settings, rootFontPx);
}
