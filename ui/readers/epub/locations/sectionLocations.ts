// A section's locations read from its XHTML text without building a document or its nodes: the same
// CFIs that epub.js's location parser makes from the section as the view prepares it
// (scripts and header metas out, character data holding markup made text, the head
// first in the root), one every `chars` characters of the body's text.
import sax from 'sax';
import { isRemovedElement } from '../book/disarmSection';
import { isBlankRun, NotWellFormed, scanMarkup } from './markupScanner';

// Document types under which the engine's XML parser knows HTML's named entities.
const xhtmlPublicIds = new Set([
  '-//W3C//DTD XHTML 1.0 Transitional//EN',
  '-//W3C//DTD XHTML 1.1//EN',
  '-//W3C//DTD XHTML 1.0 Strict//EN',
  '-//W3C//DTD XHTML 1.0 Frameset//EN',
  '-//W3C//DTD XHTML Basic 1.0//EN',
  '-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN',
  '-//W3C//DTD XHTML 1.1 plus MathML 2.0 plus SVG 1.1//EN',
  '-//W3C//DTD MathML 2.0//EN',
  '-//WAPFORUM//DTD XHTML Mobile 1.0//EN',
  '-//WAPFORUM//DTD XHTML Mobile 1.1//EN',
  '-//WAPFORUM//DTD XHTML Mobile 1.2//EN',
]);

/** An element of the section as the scan passes it: one CFI step below its parent. */
interface Element {
  /** Null for the root, which has no step of its own. */
  parent: Element | null;
  index: number;
  id: string | undefined;
  elements: number;
  texts: number;
  isBody: boolean;
}

/** A text node: the `index`-th text child of `parent`. */
interface TextPlace {
  parent: Element;
  index: number;
}

/** Deeper markup is left to epub.js (the engine's XML parser refuses far less). */
export const deepestElement = 1024;

// HTML's named entities as sax lists them.
const htmlEntities = (sax as unknown as { ENTITIES: Record<string, string> }).ENTITIES;

const localName = (name: string) => name.slice(name.indexOf(':') + 1);

function steps(node: TextPlace): string[] {
  const found = [String(1 + 2 * node.index)];
  for (let element: Element | null = node.parent; element?.parent; element = element.parent) {
    found.push(`${(element.index + 1) * 2}${element.id ? `[${element.id}]` : ''}`);
  }
  return found.reverse();
}

function cfiOf(base: string, start: TextPlace, startOffset: number, end: TextPlace, endOffset: number): string {
  const from = steps(start);
  const to = steps(end);
  let shared = 0;
  while (shared < from.length - 1 && from[shared] === to[shared]) shared++;
  const tail = (steps: string[], offset: number) => `/${steps.slice(shared).join('/')}:${offset}`;
  return `epubcfi(${base}!/${from.slice(0, shared).join('/')},${tail(from, startOffset)},${tail(to, endOffset)})`;
}

/**
 * The CFIs of `markup`'s locations, under the section's `base` (epub.js's written form of its
 * CFI base), or null where the text is not well-formed XHTML with an HTML root: such a section
 * is left to epub.js's own parser.
 */
export function sectionLocations(markup: string, base: string, chars: number): string[] | null {
  const locations: string[] = [];
  const open: Element[] = [];
  let removedDepth = 0;
  let bodySeen = false;
  let inBody = false;

  // epub.js's walk over the body's text nodes, step for step. A text node is only its place
  // in its parent until a location names it.
  let counter = 0;
  let start: TextPlace | null = null;
  let offset = 0;
  let prevParent: Element | null = null;
  let prevIndex = 0;
  let prevLength = 0;
  const visit = (parent: Element, index: number, len: number, blank: boolean) => {
    let pos = 0;
    if (blank) return;
    if (counter === 0) {
      start = { parent, index };
      offset = 0;
    }
    let dist = chars - counter;
    if (dist > len) {
      counter += len;
      pos = len;
    }
    while (pos < len) {
      dist = chars - counter;
      if (counter === 0) {
        pos += 1;
        start = { parent, index };
        offset = pos;
      }
      if (pos + dist >= len) {
        counter += len - pos;
        pos = len;
      } else {
        pos += dist;
        locations.push(cfiOf(base, start!, offset, { parent, index }, pos));
        counter = 0;
      }
    }
    prevParent = parent;
    prevIndex = index;
    prevLength = len;
  };

  const addText = (length: number, blank: boolean) => {
    const parent = open[open.length - 1];
    if (removedDepth > 0 || !parent) return;
    const index = parent.texts++;
    if (inBody) visit(parent, index, length, blank);
  };

  const leave = (): never => {
    throw new NotWellFormed('Left to epub.js');
  };
  try {
    scanMarkup(markup, {
      doctype: (publicId) => (publicId && xhtmlPublicIds.has(publicId) ? htmlEntities : null),
      open(name, attributes) {
        if (removedDepth > 0 || isRemovedElement(localName(name), attributes.has('http-equiv'))) {
          removedDepth++;
          return;
        }
        const parent = open[open.length - 1];
        const local = localName(name);
        if (!parent) {
          if (local.toLowerCase() !== 'html') leave();
          open.push({ parent: null, index: 0, id: undefined, elements: 0, texts: 0, isBody: false });
          return;
        }
        // The root's first head is moved first (or one is made), its other heads merged into it.
        const isRoot = parent.parent === null;
        let index: number;
        if (isRoot && local.toLowerCase() === 'head') index = 0;
        else index = parent.elements++ + (isRoot ? 1 : 0);
        const isBody = !bodySeen && local === 'body';
        if (isBody) bodySeen = inBody = true;
        if (open.length > deepestElement) leave();
        open.push({ parent, index, id: attributes.get('id'), elements: 0, texts: 0, isBody });
      },
      close() {
        if (removedDepth > 0) removedDepth--;
        else if (open.pop()?.isBody) inBody = false;
      },
      text: (text) => addText(text.length, isBlankRun(text, 0, text.length)),
      textRun: addText,
      cdata(text) {
        if (text.includes('<')) addText(text.length, isBlankRun(text, 0, text.length));
      },
    });
  } catch (error) {
    if (error instanceof NotWellFormed) return null;
    throw error;
  }
  if (!bodySeen) return null;
  const last = start as TextPlace | null;
  if (last && prevParent)
    locations.push(cfiOf(base, last, offset, { parent: prevParent, index: prevIndex }, prevLength));
  return locations;
}
