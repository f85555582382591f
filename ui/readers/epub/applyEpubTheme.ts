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

function declarations(settings: ReaderSettings | undefined): string {
  let text = '';
  if (settings?.fontFamily) text += `font-family:${settings.fontFamily}!important;`;
  if (typeof settings?.fontSize === 'number') text += `font-size:${String(settings.fontSize)}%!important;`;
  if (typeof settings?.lineHeight === 'number' && settings.lineHeight > 0) {
    text += `line-height:${String(settings.lineHeight)}!important;`;
  }
  return text;
}

/** The style sheet text that `applyEpubTheme` writes. */
export function epubThemeCss(theme: Theme, settings?: ReaderSettings): string {
  const background = settings?.backgroundColor ?? themePalette[theme];
  const color = textColorFor(background, settings);
  const extra = declarations(settings);
  const root = `html,body{background-color:${background}!important;color:${color}!important;${extra}}`;
  const inner = extra
    ? `body *{color:${color}!important;background-color:transparent!important;${extra}}`
    : `body *{color:${color}!important;background-color:transparent!important}`;
  return root + inner;
}

/** Writes the theme and the reader settings into one content document. */
export function applyEpubTheme(doc: Document, theme: Theme, settings?: ReaderSettings): void {
  let style = doc.getElementById(themeStyleId);
  if (!style) {
    style = doc.createElement('style');
    style.id = themeStyleId;
    doc.head?.appendChild(style);
  }
  style.textContent = epubThemeCss(theme, settings);
}
