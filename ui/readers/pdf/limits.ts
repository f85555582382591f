// What one PDF may cost to draw. A book past a bound is still read: the image or page part
// that passes it is left out, and everything else is drawn.

const MiB = 1024 * 1024;

/**
 * The most pixels one image may have, by its dictionary and by its own data (JPX, JPEG,
 * JBIG2): a Letter or A4 page scanned at 600 dpi (about 35 million) fits. Decoded, such an
 * image costs at most a few hundred MiB in the worker.
 */
export const maxImagePixels = 40_000_000;

/**
 * The pixels a JBIG2 image's decoding may write in all (its page, regions, symbols and
 * patterns): the arithmetic decoder never runs out of input, so the sizes alone would bound
 * neither its time nor its memory.
 */
export const maxJbig2Pixels = 4 * maxImagePixels;

/**
 * The most bytes one decoded stream (a page's content, an image's samples, a font) may have:
 * an image at the bound above, at 16 bits per RGB sample, fits.
 */
export const maxStreamBytes = 256 * MiB;

/** The most the worker's JPX decoder may grow its heap to (it never gives memory back). */
export const maxDecoderHeapBytes = 768 * MiB;

/**
 * Images larger than this (in bytes of RGBA, 16 M pixels) are scaled down in the worker before
 * the page gets them; no canvas of the view is larger. A page scanned at 300 dpi (8.4 M pixels)
 * is not scaled. Measured with an image of 36 M pixels: handing it over whole costs about 200 MiB
 * less at its peak, but the page then keeps about 160 MiB after the book has closed.
 */
export const maxImageBytesOnPage = 64 * MiB;

/** The most pixels a drawn page's canvas may have, whatever size the page says it is. */
export const maxCanvasPixels = maxImageBytesOnPage / 4;
