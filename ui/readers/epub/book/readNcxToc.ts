import type { EpubNavEntry } from '../epubTypes';

function childrenNamed(parent: Element, name: string): Element[] {
  return Array.from(parent.children).filter((child) => child.localName === name);
}

function navPointEntry(point: Element): EpubNavEntry {
  const content = childrenNamed(point, 'content')[0];
  const label = childrenNamed(point, 'navLabel')[0];
  return {
    // As epub.js gives it: false for a navPoint without an id attribute.
    id: point.getAttribute('id') || false,
    href: content?.getAttribute('src') ?? undefined,
    label: label?.textContent ?? '',
    subitems: childrenNamed(point, 'navPoint').map(navPointEntry),
  };
}

/**
 * The NCX's navigation entries, nested as the document nests its navPoints. (epub.js files
 * each navPoint under its parent's id, which loses every entry when the ids repeat.)
 */
export function readNcxToc(ncx: Document): EpubNavEntry[] {
  const navMap = Array.from(ncx.getElementsByTagNameNS('*', 'navMap'))[0];
  return navMap ? childrenNamed(navMap, 'navPoint').map(navPointEntry) : [];
}
