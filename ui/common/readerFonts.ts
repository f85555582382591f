// Faces for the font options that a Debian desktop has no package for, shipped with the
// page: an open face under each option's own family name, so the stored family lists
// stay as they are. An installed face of that name comes first. Georgia's stand-in is
// Gelasio, drawn to Georgia's metrics. The other options (Times New Roman, Palatino,
// Arial, ...) draw fontconfig's metric-compatible faces from Debian's packages.

const files = import.meta.glob(
  '../../node_modules/@fontsource/{gelasio,literata,source-serif-4}/files/*-{latin,latin-ext,cyrillic,greek}-{400,700}-{normal,italic}.woff2',
  {
    query: '?url',
    import: 'default',
    eager: true,
  },
) as Record<string, string>;

const families: Record<string, string> = {
  gelasio: 'Georgia',
  literata: 'Literata',
  'source-serif-4': 'Source Serif 4',
};

const ranges: Record<string, string> = {
  latin:
    'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD',
  'latin-ext':
    'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF',
  cyrillic: 'U+0301,U+0400-045F,U+0490-0491,U+04B0-04B1,U+2116',
  greek: 'U+0370-0377,U+037A-037F,U+0384-038A,U+038C,U+038E-03A1,U+03A3-03FF',
};

/** The @font-face rules, with addresses absolute on the page's origin (book frames have none of their own). */
export function readerFontFaces(base: string): string {
  const rules: string[] = [];
  for (const [path, url] of Object.entries(files)) {
    const match = /\/files\/([a-z0-9-]+?)-(latin-ext|latin|cyrillic|greek)-(400|700)-(normal|italic)\.woff2$/.exec(
      path,
    );
    if (!match) continue;
    const [, face, subset, weight, style] = match;
    const family = families[face];
    rules.push(
      `@font-face{font-family:"${family}";font-style:${style};font-weight:${weight};font-display:block;` +
        `src:local("${family}"),url("${new URL(url, base).href}") format("woff2");unicode-range:${ranges[subset]}}`,
    );
  }
  return rules.join('\n');
}

const styleId = '__reader_fonts__';

/** Puts the rules into `doc` once, before its own styles (a book's own face of one of these names wins). */
export function installReaderFonts(doc: Document, base = window.location.href): void {
  const head = doc.head ?? doc.querySelector('head');
  if (!head || doc.getElementById(styleId)) return;
  const style = doc.createElementNS(head.namespaceURI ?? 'http://www.w3.org/1999/xhtml', 'style');
  style.id = styleId;
  style.textContent = readerFontFaces(base);
  head.insertBefore(style, head.querySelector('style, link'));
}
