// epub.js as this reader uses it, typed once: its public calls and the internals reached
// through `epubjs.ts` (each checked against the pinned version by epubjs.test.ts). epub.js's
// bundled declarations differ from its runtime in several places (`getContents` returns a
// list, `manager` is untyped), so the reader keeps its own.

/** One entry of the book's navigation (EPUB 3 navigation document or NCX). */
export interface EpubNavEntry {
  /** epub.js gives an NCX navPoint without an id attribute the value false. */
  id?: string | false | null;
  href?: unknown;
  label?: unknown;
  subitems?: readonly EpubNavEntry[];
}

export interface EpubDisplayed {
  /** 1-based page within the displayed section. */
  page: number;
  /** The section's page count. */
  total: number;
}

export interface EpubLocation {
  start?: {
    cfi?: string;
    displayed?: Partial<EpubDisplayed>;
  };
}

/** Reads a book's file by its address within the book (`Book.load`). */
export type EpubRequest = (path: string) => Promise<unknown>;

/** One item of the spine. */
export interface EpubSection {
  /** The content file's path as the package names it. */
  href?: string;
  /** Its archive address: an absolute path, percent-encoded. */
  url?: string;
  canonical?: string;
  /** The CFI steps of this item in the package, as the package's spine gives them. */
  cfiBase: string;
  linear: boolean;
  /** The previous linear section, if any. */
  prev(): EpubSection | undefined | null;
  /** Loads the section's document; gives its root element. */
  load(request: EpubRequest): Promise<Element>;
  unload(): void;
}

export interface EpubSpine {
  get(target: string): EpubSection | null | undefined;
  spineItems: EpubSection[];
  spineByHref: Record<string, number>;
  /** Called with each section's parsed document before it is serialized for its frame. */
  hooks: { content: { register(hook: (doc: Document, section: { contents?: Element }) => void): void } };
}

export interface EpubContents {
  document?: Document | null;
}

/** The rendition's view manager: the page strip of the displayed section. */
export interface EpubManager {
  /** Scrolls the strip to x, y; `silent` raises no scroll event. */
  scrollTo(x: number, y: number, silent: boolean): void;
  /** `delta` is one page step, the width of the reading area. */
  layout: { delta: number };
  container: { scrollWidth: number };
}

export interface EpubRendition {
  location?: EpubLocation | null;
  hooks: { content: { register(hook: (contents: EpubContents) => void): void } };
  display(target?: string): Promise<unknown>;
  next(): Promise<unknown>;
  prev(): Promise<unknown>;
  on(event: 'relocated', listener: (location: EpubLocation) => void): void;
  getContents(): EpubContents[];
  reportLocation(): Promise<unknown>;
  manager?: EpubManager;
}

export interface EpubRenditionSettings {
  width: string;
  height: string;
  spread: string;
  flow: string;
  allowScriptedContent: boolean;
  /** The class of the rendition's view manager, in place of epub.js's own. */
  manager?: unknown;
}

export interface EpubLocations {
  length(): number;
  locationFromCfi(cfi: string): unknown;
  /** What sections are loaded with for the locations' own parsing. */
  request: EpubRequest;
  /** The locations of one loaded section, one every `chars` characters of its text. */
  parse(contents: Element, cfiBase: string, chars: number): string[];
  /** Takes these locations as the book's. */
  load(locations: string[]): unknown;
  /** The book's locations as JSON. */
  save(): string;
}

export interface EpubPackaging {
  /** The package's paths of its navigation documents; false for one it does not name. */
  navPath?: string | false;
  ncxPath?: string | false;
  uniqueIdentifier?: string;
}

export interface EpubBook {
  loaded: {
    /** `direction` is the spine's page progression ("rtl" for a right-to-left book), when given. */
    metadata: Promise<{ title?: string; direction?: string }>;
    navigation: Promise<{ toc: readonly EpubNavEntry[] }>;
    spine?: Promise<unknown>;
  };
  /** Resolves once the package, its spine and the book's files have been read. */
  opened: Promise<unknown>;
  ready: Promise<unknown>;
  packaging?: EpubPackaging;
  spine: EpubSpine;
  locations: EpubLocations;
  rendition?: { location?: EpubLocation | null };
  /** Reads the file at `path` (relative to the package) as a document or text, by its extension. */
  load(path: string): Promise<unknown>;
  renderTo(element: Element, settings: EpubRenditionSettings): EpubRendition;
  on(event: 'openFailed', listener: (error: unknown) => void): void;
  destroy(): void;
}
