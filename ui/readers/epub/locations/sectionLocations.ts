// A section's locations read from its XHTML text without building a document or its nodes: the same
// CFIs that epub.js's location parser makes from the section as the view prepares it
// (scripts and header metas out, character data holding markup made text, the head
// first in the root), one every `chars` characters of the body's text.
import sax from 'sax';
import { isRemovedElement } from '../book/disarmSection';
import { NotWellFormed, scanMarkup } from './markupScanner';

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

/** A path from the body down: one CFI step per element, each linked to its parent's path. */
interface Path {
  parent: Path | null;
  step: string;
}

/** A text node: its parent's path and its own step. */
interface TextNode {
  parent: Path | null;
  step: string;
  length: number;
}

interface OpenElement {
  path: Path | null;
  elements: number;
  texts: number;
  isRoot: boolean;
  isBody: boolean;
}

/** Deeper markup is left to epub.js (the engine's XML parser refuses far less). */
export const deepestElement = 1024;

// HTML's named entities as sax lists them.
const htmlEntities = (sax as unknown as { ENTITIES: Record<string, string> }).ENTITIES;

const localName = (name: string) => name.slice(name.indexOf(':') + 1);

function steps(node: TextNode): string[] {
  const found = [node.step];
  for (let path = node.parent; path; path = path.parent) found.push(path.step);
  return found.reverse();
}

function cfiOf(base: string, start: TextNode, startOffset: number, end: TextNode, endOffset: number): string {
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
  const open: OpenElement[] = [];
  let removedDepth = 0;
  let bodySeen = false;
  let inBody = false;

  // epub.js's walk over the body's text nodes, step for step.
  const walk: { counter: number; start: TextNode | null; offset: number; prev: TextNode | null } = {
    counter: 0,
    start: null,
    offset: 0,
    prev: null,
  };
  const visit = (node: TextNode, text: string) => {
    const len = node.length;
    let pos = 0;
    if (text.trim().length === 0) return;
    if (walk.counter === 0) [walk.start, walk.offset] = [node, 0];
    let dist = chars - walk.counter;
    if (dist > len) {
      walk.counter += len;
      pos = len;
    }
    while (pos < len) {
      dist = chars - walk.counter;
      if (walk.counter === 0) {
        pos += 1;
        [walk.start, walk.offset] = [node, pos];
      }
      if (pos + dist >= len) {
        walk.counter += len - pos;
        pos = len;
      } else {
        pos += dist;
        locations.push(cfiOf(base, walk.start!, walk.offset, node, pos));
        walk.counter = 0;
      }
    }
    walk.prev = node;
  };

  const addText = (text: string) => {
    const parent = open[open.length - 1];
    if (removedDepth > 0 || !parent) return;
    const node = { parent: parent.path, step: String(1 + 2 * parent.texts++), length: text.length };
    if (inBody) visit(node, text);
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
        if (!parent) {
          if (localName(name).toLowerCase() !== 'html') leave();
          open.push({ path: null, elements: 0, texts: 0, isRoot: true, isBody: false });
          return;
        }
        // The root's first head is moved first (or one is made), its other heads merged into it.
        let index: number;
        if (parent.isRoot && localName(name).toLowerCase() === 'head') index = 0;
        else index = parent.elements++ + (parent.isRoot ? 1 : 0);
        const id = attributes.get('id');
        const step = `${(index + 1) * 2}${id ? `[${id}]` : ''}`;
        const isBody = !bodySeen && localName(name) === 'body';
        if (isBody) bodySeen = inBody = true;
        if (open.length > deepestElement) leave();
        open.push({ path: { parent: parent.path, step }, elements: 0, texts: 0, isRoot: false, isBody });
      },
      close() {
        if (removedDepth > 0) removedDepth--;
        else if (open.pop()?.isBody) inBody = false;
      },
      text: addText,
      cdata(text) {
        if (text.includes('<')) addText(text);
      },
    });
  } catch (error) {
    if (error instanceof NotWellFormed) return null;
    throw error;
  }
  if (!bodySeen) return null;
  if (walk.start && walk.prev) locations.push(cfiOf(base, walk.start, walk.offset, walk.prev, walk.prev.length));
  return locations;
}
