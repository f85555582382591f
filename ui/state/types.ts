// Records kept in the store file "app-store.json".

export type Theme = 'light' | 'dark';

/** An EPUB CFI, a 1-based PDF page, or a MOBI scroll percentage (0 to 100). */
export type ReadingPosition = string | number;

/** The book record; every field optional, merged field by field. */
export interface BookMeta {
  title?: string;
  /** 0 to 100. */
  percentage?: number;
  /** PDF books only, at least 1. */
  totalPages?: number;
}

/** An empty record means every reader default. */
export interface ReaderSettings {
  /** "#" and six lower-case hexadecimal digits. */
  backgroundColor?: string;
  fontColor?: string;
  /** A font-family list in style-sheet syntax. */
  fontFamily?: string;
  /** Percent of the reader's base size, 80 to 150. */
  fontSize?: number;
  /** One of 1.2, 1.4, 1.6, 1.8, 2. */
  lineHeight?: number;
}
