// A book's section documents, prepared before epub.js writes them into their frames.
// The frames allow scripts so that the page's own listeners run in them; nothing of
// the book may run: its scripts, inline handlers, script URLs and refreshes are taken
// out here, and a policy first in the head forbids whatever is left.

/** The policy every section document carries. */
export const sectionPolicy = "script-src 'none'; object-src 'none'";

const xhtmlNamespace = 'http://www.w3.org/1999/xhtml';

/**
 * Taken out with all they hold: scripts, and the meta elements that act as headers (a refresh
 * navigates the frame). `localName` is the element's name without its prefix.
 */
export function isRemovedElement(localName: string, hasHttpEquiv: boolean): boolean {
  const name = localName.toLowerCase();
  return name === 'script' || (name === 'meta' && hasHttpEquiv);
}

// A URL that runs code when followed, after the leading blanks and controls an
// HTML parser ignores; tabs and newlines inside the scheme are ignored too.
function isScriptUrl(value: string): boolean {
  // eslint-disable-next-line no-control-regex -- the controls are what the parser skips
  const compact = value.replace(/[\u0000-\u0020]/g, '').toLowerCase();
  return compact.startsWith('javascript:') || compact.startsWith('vbscript:');
}

function disarmElement(element: Element): void {
  for (const attribute of Array.from(element.attributes)) {
    const name = attribute.localName.toLowerCase();
    if (name.startsWith('on') || isScriptUrl(attribute.value)) element.removeAttributeNode(attribute);
  }
}

// Comments, processing instructions and character data that hold markup could end
// a style or title element early once the frame's HTML parser reads the written
// text; they are dropped (character data is kept as plain text).
function disarmNode(node: Node): void {
  if (node.nodeType === Node.COMMENT_NODE || node.nodeType === Node.PROCESSING_INSTRUCTION_NODE) {
    node.parentNode?.removeChild(node);
  } else if (node.nodeType === Node.CDATA_SECTION_NODE && (node as CharacterData).data.includes('<')) {
    node.parentNode?.replaceChild(node.ownerDocument!.createTextNode((node as CharacterData).data), node);
  }
}

// The frame reads the section as HTML, where only a head that comes first in the root
// is the document's head: a policy anywhere else is ignored. The root's heads become
// one head, placed before everything else in the root.
function headOf(doc: Document): Element | null {
  const root = doc.documentElement;
  if (!root) return null;
  const heads = Array.from(root.children).filter((child) => child.localName.toLowerCase() === 'head');
  const head = heads[0] ?? doc.createElementNS(root.namespaceURI ?? xhtmlNamespace, 'head');
  for (const extra of heads.slice(1)) {
    while (extra.firstChild) head.appendChild(extra.firstChild);
    extra.remove();
  }
  root.insertBefore(head, root.firstChild);
  return head;
}

/** Takes every script, handler, script URL and refresh out of `doc` and puts `sectionPolicy` first in its head. */
export function disarmSection(doc: Document): void {
  const shown =
    NodeFilter.SHOW_ELEMENT |
    NodeFilter.SHOW_COMMENT |
    NodeFilter.SHOW_PROCESSING_INSTRUCTION |
    NodeFilter.SHOW_CDATA_SECTION;
  const walker = doc.createTreeWalker(doc, shown);
  const removed: Element[] = [];
  const markup: Node[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType !== Node.ELEMENT_NODE) markup.push(node);
    else if (isRemovedElement((node as Element).localName, (node as Element).hasAttribute('http-equiv')))
      removed.push(node as Element);
    else disarmElement(node as Element);
  }
  for (const element of removed) element.remove();
  for (const node of markup) disarmNode(node);
  const head = headOf(doc);
  if (!head) return;
  const meta = doc.createElementNS(head.namespaceURI ?? xhtmlNamespace, 'meta');
  meta.setAttribute('http-equiv', 'Content-Security-Policy');
  meta.setAttribute('content', sectionPolicy);
  head.insertBefore(meta, head.firstChild);
}
