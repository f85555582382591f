// What one section may cost to lay out and paint. A section past the bounds below is shown
// up to them, the rest left out: no real book comes near them, and under them a section
// lays out in well under a second here. Animations and filters are stopped in every section.

const xhtmlNs = 'http://www.w3.org/1999/xhtml';
const svgNs = 'http://www.w3.org/2000/svg';

/**
 * Elements one section keeps: ten times a long chapter's. Laid out in columns, 20,000 cost
 * about a second here; 100,000 take seven.
 */
export const sectionElementLimit = 20_000;

/**
 * Characters of text one section keeps: 1 Mi, three times what older readers took in one
 * section file. A single paragraph of 1 Mi breaks into lines in under a second here; 4 Mi
 * take three.
 */
export const sectionTextLimit = 1024 * 1024;

/**
 * Characters of markup one section keeps before it is parsed. A section within the bounds
 * above takes a few Mi at most; parsing what lies past them would cost time and memory for
 * markup that is left out anyway.
 */
export const sectionMarkupLimit = 8 * 1024 * 1024;

// A comment, character data, a processing instruction or document type, an end tag, a start tag.
const markupToken =
  /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<[?!][^>]*>|<\/([^\s>]+)\s*>|<([^\s/>]+)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

/**
 * A section's markup cut before it is parsed: before the tag that crosses `limits.characters`,
 * or before the start tag of the element past `limits.elements`, with the elements still
 * open there closed. Within both, the markup as it is.
 */
export function boundSectionMarkup(
  markup: string,
  limits = { characters: sectionMarkupLimit, elements: sectionElementLimit },
): string {
  let cut =
    markup.length <= limits.characters ? markup.length : Math.max(0, markup.lastIndexOf('<', limits.characters));
  const open: string[] = [];
  let elements = 0;
  for (const match of markup.matchAll(markupToken)) {
    if (match.index >= cut) break;
    const [, end, start, empty] = match;
    if (end !== undefined) {
      const at = open.lastIndexOf(end);
      if (at >= 0) open.length = at;
    } else if (start !== undefined) {
      if (++elements > limits.elements) {
        cut = match.index;
        break;
      }
      if (!empty) open.push(start);
    }
  }
  if (cut === markup.length) return markup;
  return (
    markup.slice(0, cut) +
    open
      .reverse()
      .map((name) => `</${name}>`)
      .join('')
  );
}

/**
 * Stops every animation and filter in the section: an endless animation repaints for ever,
 * and a filter over a page can cost seconds per paint. Its rules sit in a layer declared
 * before the book's styles, whose important declarations win over every later one.
 */
export const stillnessCss =
  '@layer reader-stillness{*,*::before,*::after{animation:none!important;filter:none!important;backdrop-filter:none!important}}';

// SVG's own animations, which no style rule stops.
const svgAnimations = new Set(['animate', 'animateMotion', 'animateTransform', 'set', 'discard']);
const stilledProperties = ['animation', 'animation-name', 'filter', 'backdrop-filter', '-webkit-backdrop-filter'];

function stillElement(element: Element): void {
  if (element.hasAttribute('style')) {
    const style = (element as HTMLElement).style;
    if (style) for (const property of stilledProperties) style.removeProperty(property);
  }
  if (element.namespaceURI === svgNs && element.hasAttribute('filter')) element.removeAttribute('filter');
}

/**
 * Leaves out everything in `root` after `node` (which is kept) or from `node` on. Children
 * go from the end, which costs the same however many a parent holds.
 */
function cutFrom(root: Element, node: Node, keepNode: boolean): void {
  let kept: Node = node;
  if (!keepNode) {
    const parent = node.parentNode!;
    while (parent.lastChild !== node) parent.removeChild(parent.lastChild!);
    parent.removeChild(node);
    kept = parent;
  }
  for (let at = kept; at !== root && at.parentNode; at = at.parentNode) {
    const parent = at.parentNode;
    while (parent.lastChild !== at) parent.removeChild(parent.lastChild!);
  }
}

function headOf(doc: Document, root: Element): Element {
  const head = Array.from(root.children).find((child) => child.localName.toLowerCase() === 'head');
  if (head) return head;
  const made = doc.createElementNS(root.namespaceURI ?? xhtmlNs, 'head');
  root.insertBefore(made, root.firstChild);
  return made;
}

/**
 * Bounds `doc` (a section before it is shown) to `limits` (`sectionElementLimit` elements and
 * `sectionTextLimit` characters), leaving out what lies past them, and stops its
 * animations and filters.
 */
export function boundSection(
  doc: Document,
  limits = { elements: sectionElementLimit, characters: sectionTextLimit },
): void {
  const root = doc.documentElement;
  if (!root) return;
  const walker = doc.createTreeWalker(
    root,
    NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT | NodeFilter.SHOW_CDATA_SECTION,
  );
  const animations: Element[] = [];
  let elements = 1; // the root
  let characters = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.ELEMENT_NODE) {
      if (++elements > limits.elements) {
        cutFrom(root, node, false);
        break;
      }
      const element = node as Element;
      if (element.namespaceURI === svgNs && svgAnimations.has(element.localName)) animations.push(element);
      else stillElement(element);
    } else {
      const text = node as CharacterData;
      characters += text.length;
      if (characters > limits.characters) {
        text.data = text.data.slice(0, text.length - (characters - limits.characters));
        cutFrom(root, text, true);
        break;
      }
    }
  }
  for (const animation of animations) if (animation.isConnected) animation.remove();
  const style = doc.createElementNS(xhtmlNs, 'style');
  style.textContent = stillnessCss;
  const head = headOf(doc, root);
  head.insertBefore(style, head.firstChild);
}
