// The book lives in a shadow root of the content element: its styles and ids stay there, the
// page's style sheet does not reach in, and a `<base>` of it changes no address of the page.
import { sectionClass } from './bookMarkup';
import { anchorSelector, type AnchorTop } from './currentSection';

/**
 * The view's own rules for the book: what the page's base rules would give, and the column's
 * bounds. Layout containment makes the root the containing block and stacking context of
 * whatever the book positions, so nothing of it reaches past the column; the anchors and
 * section elements (the root's children) keep their flow against the book's own rules.
 */
const viewRules = `
:host { display: block; contain: layout; }
:host > div { position: static !important; display: block !important; float: none !important; }
*, *::before, *::after { box-sizing: border-box; }
.${sectionClass} { overflow-x: auto; contain: layout; }
img, video { max-width: 100%; height: auto; }
`;

/** The shadow root that holds the book, made on first use. */
export function bookRoot(host: HTMLElement): ShadowRoot {
  if (host.shadowRoot) return host.shadowRoot;
  const root = host.attachShadow({ mode: 'open' });
  // An adopted sheet needs no style element, which a page policy could refuse.
  if ('adoptedStyleSheets' in root) {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(viewRules);
    root.adoptedStyleSheets = [sheet];
  }
  return root;
}

/** The section anchors the book root holds, in document order. */
function bookAnchors(host: HTMLElement | null): HTMLElement[] {
  const root = host?.shadowRoot;
  return root ? Array.from(root.querySelectorAll<HTMLElement>(anchorSelector)) : [];
}

/**
 * An anchor's top offset from the reader area, the page's offset parent of the column: the
 * book root is the anchors' offset parent (its containment), or a section of the book between
 * them is, so the offsets up to the root and the root's own are added.
 */
export function anchorTop(anchor: HTMLElement, host: HTMLElement): AnchorTop {
  let top = 0;
  let element: Element | null = anchor;
  while (element instanceof HTMLElement && element.getRootNode() === host.shadowRoot) {
    top += element.offsetTop;
    element = element.offsetParent;
  }
  return { id: anchor.id, top: element === host ? top + host.offsetTop : top };
}

/** Each anchor's top offset from the reader area. */
export function anchorTops(host: HTMLElement | null): AnchorTop[] {
  return host ? bookAnchors(host).map((anchor) => anchorTop(anchor, host)) : [];
}
