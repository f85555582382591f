/**
 * The 2D context that pages are drawn with and copied between, on a canvas kept in memory.
 * A page is thousands of small glyph and path operations; measured under Xvfb without a GPU,
 * WebKit's accelerated canvas rasterises a text page at paint time in about 300 ms, a canvas
 * in memory draws it in about 40 ms. Every canvas of the view takes the same kind, so copies
 * between them stay in memory.
 */
export function pageContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext('2d', { willReadFrequently: true });
}
