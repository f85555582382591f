import type { ReaderSettings, Theme } from '../../../state/types';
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

/** The sizes, in pixels, that the book's own style gives its root and its body. */
export interface BookFontSizes {
  root: number;
  body: number;
}

/**
 * The style sheet text that `applyEpubTheme` writes. The font size scales the book once: its
 * root and its body get the sizes the book's own style gives them (`bookSizes`, when known)
 * times the setting, so a body sized by keyword or in pixels scales too, and everything sized
 * relative to them (headings, sup, small) keeps its proportion. Without `bookSizes`, the root
 * takes a percentage of the default size.
 */
export function epubThemeCss(theme: Theme, settings?: ReaderSettings, bookSizes?: BookFontSizes): string {
  const background = settings?.backgroundColor ?? themePalette[theme];
  const color = textColorFor(background, settings);
  const extra = declarations(settings);
  const percent = sizePercent(settings);
  const root = `html,body{background-color:${background}!important;color:${color}!important;${extra}}`;
  const inner = extra
    ? `body *{color:${color}!important;background-color:transparent!important;${extra}}`
    : `body *{color:${color}!important;background-color:transparent!important}`;
  if (percent === null) return root + inner;
  const scaled = (px: number) => `${String(Math.round(px * percent * 10) / 1000)}px`;
  const sizes = bookSizes
    ? `html{font-size:${scaled(bookSizes.root)}!important}body{font-size:${scaled(bookSizes.body)}!important}`
    : `html{font-size:${String(percent)}%!important}`;
  return root + sizes + inner;
}

/** The root's and the body's font sizes as the book's style gives them, with no size of ours in force. */
function bookFontSizes(doc: Document, style: HTMLElement): BookFontSizes | undefined {
  const view = doc.defaultView;
  if (!view || !doc.body) return undefined;
  style.textContent = '';
  const px = (element: Element) => parseFloat(view.getComputedStyle(element).fontSize);
  const sizes = { root: px(doc.documentElement), body: px(doc.body) };
  return sizes.root > 0 && sizes.body > 0 ? sizes : undefined;
}

/** Writes the theme and the reader settings into one content document. */
export function applyEpubTheme(doc: Document, theme: Theme, settings?: ReaderSettings): void {
  let style = doc.getElementById(themeStyleId);
  if (!style) {
    style = doc.createElement('style');
    style.id = themeStyleId;
    doc.head?.appendChild(style);
  }
  const bookSizes = sizePercent(settings) === null ? undefined : bookFontSizes(doc, style);
  style.textContent = epubThemeCss(theme, settings, bookSizes);
}
