import { maxCanvasPixels } from './limits';

/** The page area's padding of 1.5rem, on both sides. */
const pageAreaPadding = 48;
const maxPageScale = 3;
const minPageScale = 0.3;

export interface Size {
  width: number;
  height: number;
}

/**
 * The scale that fits a page of natural size `page` whole into an area whose inner size
 * (padding included) is `area`: at most 3 times enlarged, at least 0.3, except that the drawn
 * page never has more than `maxCanvasPixels` (a page stating a huge size is drawn smaller).
 */
export function fitScale(area: Size, page: Size): number {
  const width = area.width - pageAreaPadding;
  const height = area.height - pageAreaPadding;
  const fit = Math.max(Math.min(width / page.width, height / page.height, maxPageScale), minPageScale);
  return Math.min(fit, Math.sqrt(maxCanvasPixels / (page.width * page.height)));
}
