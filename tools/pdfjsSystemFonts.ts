// Build step for PDF.js's main library (pdfjs-dist 4.10.38). Opened with `disableFontFace`,
// PDF.js draws every font's glyphs as paths from the font's own file; a font the document
// does not embed has no file, and its text would stay blank. With this step such a font,
// when PDF.js has found a system font for it (`useSystemFonts`), is loaded and drawn as a
// font face, as PDF.js does without `disableFontFace`. Every anchor must be found exactly
// once, so a PDF.js that differs fails the build.
import type { Plugin } from 'vite';

const replacements: { anchor: string; code: string }[] = [
  // The font's own flag, which decides how its text is drawn.
  {
    anchor: '    this.disableFontFace = disableFontFace === true;\n    this.fontExtraProperties',
    code: '    this.disableFontFace = disableFontFace === true && !this.systemFontInfo;\n    this.fontExtraProperties',
  },
  // The loader's own check that system fonts come only without `disableFontFace`.
  {
    anchor:
      '    assert(!this.disableFontFace, "loadSystemFont shouldn\'t be called when `disableFontFace` is set.");\n',
    code: '',
  },
];

/** The main library's code with system fonts kept as font faces. */
export function keepSystemFonts(code: string): string {
  let result = code;
  for (const { anchor, code: replacement } of replacements) {
    const count = result.split(anchor).length - 1;
    if (count !== 1) throw new Error(`pdfjs-system-fonts: found ${count} times: ${anchor.slice(0, 60)}`);
    result = result.replace(anchor, () => replacement);
  }
  return result;
}

/** Applies `keepSystemFonts` to PDF.js's main library wherever a bundle includes it. */
export function pdfjsSystemFonts(): Plugin {
  return {
    name: 'pdfjs-system-fonts',
    transform(code, id) {
      if (!id.replace(/\\/g, '/').endsWith('/pdfjs-dist/build/pdf.mjs')) return null;
      return { code: keepSystemFonts(code), map: null };
    },
  };
}
