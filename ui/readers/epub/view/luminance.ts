/** Perceived brightness of a "#rrggbb" colour, from 0 to 1. */
export function luminance(color: string): number {
  const hex = color.replace('#', '');
  const channel = (start: number) => parseInt(hex.slice(start, start + 2), 16) / 255;
  return 0.299 * channel(0) + 0.587 * channel(2) + 0.114 * channel(4);
}
