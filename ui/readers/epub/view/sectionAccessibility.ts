// What assistive technology is told of a section: the frame's name, and the section document's
// language and direction. A section is parsed as HTML, where an `xml:lang` attribute names no
// language, so the book's own language is given as `lang`.

import type { TocItem } from '../../contract';

export interface BookVoice {
  /** The package's `dc:language`, when given. */
  language?: string;
  /** The spine's page progression ("rtl" or "ltr"), when given. */
  direction?: string;
}

const languageTag = /^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$/;
const wellFormed = (tag: string | null | undefined) => (tag && languageTag.test(tag.trim()) ? tag.trim() : null);

/** The section's language (its root's `lang`, `xml:lang`, then its body's, then the book's) and direction on its root. */
export function markSectionLanguage(doc: Document, book: BookVoice): void {
  const root = doc.documentElement;
  const body = doc.body;
  if (!root) return;
  const language =
    wellFormed(root.getAttribute('lang')) ??
    wellFormed(root.getAttribute('xml:lang')) ??
    wellFormed(body?.getAttribute('lang')) ??
    wellFormed(body?.getAttribute('xml:lang')) ??
    wellFormed(book.language);
  if (language && root.getAttribute('lang') !== language) root.setAttribute('lang', language);
  if (root.hasAttribute('dir')) return;
  const direction = body?.getAttribute('dir') ?? book.direction;
  if (direction === 'rtl' || direction === 'ltr') root.setAttribute('dir', direction);
}

/** The section frame's accessible name: the book's title and the section's. */
export function nameSectionFrame(doc: Document, bookTitle: string | undefined, sectionTitle: string | undefined): void {
  const frame = doc.defaultView?.frameElement;
  if (!frame) return;
  const name = [bookTitle, sectionTitle]
    .map((part) => part?.trim())
    .filter(Boolean)
    .join(' — ');
  if (name) frame.setAttribute('aria-label', name);
  else frame.removeAttribute('aria-label');
}

/** Content file -> label of the first chapter entry that points into it. */
export function chapterLabels(items: readonly TocItem[]): Map<string, string> {
  const labels = new Map<string, string>();
  const walk = (list: readonly TocItem[]) => {
    for (const item of list) {
      if (item.href && item.label.trim() && !labels.has(item.href)) labels.set(item.href, item.label.trim());
      if (item.children) walk(item.children);
    }
  };
  walk(items);
  return labels;
}

/** The section's title: its chapter entry's label, else its first heading, else its own title unless that is a file name. */
export function sectionTitle(doc: Document, chapterLabel: string | null): string | undefined {
  if (chapterLabel) return chapterLabel;
  const heading = doc.body?.querySelector('h1, h2, h3')?.textContent?.replace(/\s+/g, ' ').trim();
  if (heading) return heading;
  const title = doc.title.trim();
  return title && !/\.x?html?$/i.test(title) ? title : undefined;
}
