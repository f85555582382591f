import type { Theme } from '../../../state/types';

/** The background of each theme, the page's `--bg` colour. */
export const themePalette: Record<Theme, string> = {
  light: '#f5f5f0',
  dark: '#1a1a1a',
};
