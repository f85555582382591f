// Build step for PDF.js's worker (pdfjs-dist 4.10.38): bounds on what an image may make its
// decoders allocate. PDF.js's own `maxImageSize` checks only an image dictionary's Width and
// Height; a JPX, JPEG or JBIG2 stream states sizes of its own, a soft mask is never checked,
// and a compressed stream inflates as far as its data goes. Each bound throws one of PDF.js's own errors at the start of an allocation, which
// PDF.js then handles as an image it cannot decode: the page is drawn without it.
// Every anchor must be found exactly once, so a PDF.js that differs fails the build.
import type { Plugin } from 'vite';

export interface WorkerLimits {
  maxImagePixels: number;
  maxJbig2Pixels: number;
  maxStreamBytes: number;
}

interface Insertion {
  /** Text of the worker that the check goes right after (or before, for `before`). */
  anchor: string;
  code: string;
  before?: boolean;
}

function insertions({ maxImagePixels, maxJbig2Pixels, maxStreamBytes }: WorkerLimits): Insertion[] {
  const spend = (width: string, height: string) => `\n  spendJbig2Pixels(${width}, ${height});`;
  return [
    // A decoded stream (Flate, LZW, ...) grows its buffer by doubling: it stops at the bound.
    {
      anchor: '  ensureBuffer(requested) {\n    const buffer = this.buffer;',
      code: `\n    if (requested > ${maxStreamBytes}) throw new FormatError("stream too long");`,
    },
    // Every decoded pixel of one JBIG2 image counts against one budget, at least 64 a call.
    {
      anchor: 'function decodeBitmap(mmr, width, height, templateIndex, prediction, skip, at, decodingContext) {',
      before: true,
      code:
        'let jbig2PixelsLeft = Infinity;\n' +
        'function spendJbig2Pixels(width, height) {\n' +
        '  jbig2PixelsLeft -= Math.max(width * height, 64);\n' +
        '  if (!(jbig2PixelsLeft >= 0)) throw new Jbig2Error("image too large");\n' +
        '}\n',
    },
    {
      anchor: 'function decodeBitmap(mmr, width, height, templateIndex, prediction, skip, at, decodingContext) {',
      code: spend('width', 'height'),
    },
    {
      anchor:
        'function decodeRefinement(width, height, templateIndex, referenceBitmap, offsetX, offsetY, prediction, at, decodingContext) {',
      code: spend('width', 'height'),
    },
    {
      anchor:
        'function decodeTextRegion(huffman, refinement, width, height, defaultPixelValue, numberOfSymbolInstances, stripSize, inputSymbols, symbolCodeLength, transposed, dsOffset, referenceCorner, combinationOperator, huffmanTables, refinementTemplateIndex, refinementAt, decodingContext, logStripSize, huffmanInput) {',
      code: spend('width', 'height'),
    },
    {
      anchor:
        'function decodeHalftoneRegion(mmr, patterns, template, regionWidth, regionHeight, defaultPixelValue, enableSkip, combinationOperator, gridWidth, gridHeight, gridOffsetX, gridOffsetY, gridVectorX, gridVectorY, decodingContext) {',
      code: spend('regionWidth', 'regionHeight'),
    },
    { anchor: 'function decodeMMRBitmap(input, width, height, endOfBlock) {', code: spend('width', 'height') },
    { anchor: 'function readUncompressedBitmap(reader, width, height) {', code: spend('width', 'height') },
    // A page of unknown height (striped) allocates nothing here.
    { anchor: '  onPageInformation(info) {', code: spend('info.width', 'info.height ?? 0') },
    {
      anchor: '    const jbig2Image = new Jbig2Image();',
      before: true,
      code: `    jbig2PixelsLeft = ${maxJbig2Pixels};\n`,
    },
    // The sizes the image is decoded at, its dictionary's or its own (JPX); soft masks too.
    {
      anchor: '    this.height = height;\n    this.interpolate = dict.get("I", "Interpolate");',
      before: true,
      code: `    if (width * height > ${maxImagePixels}) throw new FormatError("image too large");\n`,
    },
    // JPX: the size its codestream states, before the decoder allocates for it.
    {
      anchor: '  static decode(data, decoderOptions) {\n    decoderOptions ||= {};',
      code:
        '\n    const stated = JpxImage.parseImageProperties(new Stream(data));' +
        `\n    if (stated.width * stated.height > ${maxImagePixels}) throw new JpxError("image too large");`,
    },
    // JPEG: the size its frame header states, before its components are allocated.
    {
      anchor: '          prepareComponents(frame);',
      before: true,
      code: `          if (frame.samplesPerLine * frame.scanLines > ${maxImagePixels}) throw new JpegError("image too large");\n`,
    },
  ];
}

/** The worker's code with the bounds in. */
export function limitWorker(code: string, limits: WorkerLimits): string {
  let result = code;
  for (const { anchor, code: check, before } of insertions(limits)) {
    const count = result.split(anchor).length - 1;
    if (count !== 1) throw new Error(`pdfjs-worker-limits: found ${count} times: ${anchor.slice(0, 60)}`);
    result = result.replace(anchor, () => (before ? check + anchor : anchor + check));
  }
  return result;
}

/** Applies `limitWorker` to PDF.js's worker wherever a bundle includes it. */
export function pdfjsWorkerLimits(limits: WorkerLimits): Plugin {
  return {
    name: 'pdfjs-worker-limits',
    transform(code, id) {
      if (!id.replace(/\\/g, '/').endsWith('/pdfjs-dist/build/pdf.worker.mjs')) return null;
      return { code: limitWorker(code, limits), map: null };
    },
  };
}
