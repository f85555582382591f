/**
 * The 2D context that pages are drawn with and copied between, on a canvas kept in memory.
 * A page is thousands of small glyph and path operations; measured under Xvfb without a GPU,
 * a text page took about 400 ms from its operator list to the painted frame on WebKit's
 * default canvas and about 110 ms on a canvas kept in memory. Every canvas of the view takes
 * the same kind, so copies between them stay in memory.
 */
export function pageContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext('2d', { willReadFrequently: true });
}
