// The parts of epub.js that the EPUB view uses, typed as this view relies on them.
// epub.js's bundled declarations differ from its runtime in several places
// (`getContents` returns a list, `manager` is untyped), so the view keeps its own.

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

export interface EpubSection {
  href?: string;
  /** The previous linear section, if any. */
  prev?: () => EpubSection | undefined | null;
}

export interface EpubContents {
  document?: Document | null;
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
  manager?: {
    scrollTo(x: number, y: number, silent: boolean): void;
    layout: { delta: number };
    container: { scrollWidth: number };
  };
}

export interface EpubRenditionSettings {
  width: string;
  height: string;
  spread: string;
  flow: string;
  allowScriptedContent: boolean;
}

export interface EpubBook {
  loaded: {
    /** `direction` is the spine's page progression ("rtl" for a right-to-left book), when given. */
    metadata: Promise<{ title?: string; direction?: string }>;
    navigation: Promise<{ toc: readonly EpubNavEntry[] }>;
  };
  ready: Promise<unknown>;
  spine: {
    get(target: string): EpubSection | null | undefined;
    /** Called with each section's parsed document before it is serialized for its frame. */
    hooks: { content: { register(hook: (doc: Document, section: { contents?: Element }) => void): void } };
  };
  locations: {
    length(): number;
    locationFromCfi(cfi: string): unknown;
  };
  renderTo(element: Element, settings: EpubRenditionSettings): EpubRendition;
  on(event: 'openFailed', listener: (error: unknown) => void): void;
  destroy(): void;
}
