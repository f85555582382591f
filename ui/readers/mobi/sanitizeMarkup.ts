// Book markup keeps only what book text and images use. It is parsed inert, cleaned by an
// allow-list, and only then inserted: nothing of it runs, and it loads nothing but the book's
// own resources.
import { lazyImage } from '../../mobi';
import { cleanDeclarations, cleanStyleSheet, type BookResources } from './cleanCss';

const htmlNamespace = 'http://www.w3.org/1999/xhtml';

// Elements of book text, kept with the attributes below.
const keptElements = new Set([
  'a',
  'abbr',
  'acronym',
  'address',
  'article',
  'aside',
  'audio',
  'b',
  'bdi',
  'bdo',
  'big',
  'blockquote',
  'br',
  'caption',
  'center',
  'cite',
  'code',
  'col',
  'colgroup',
  'dd',
  'del',
  'details',
  'dfn',
  'div',
  'dl',
  'dt',
  'em',
  'figcaption',
  'figure',
  'font',
  'footer',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'header',
  'hgroup',
  'hr',
  'i',
  'img',
  'ins',
  'kbd',
  'li',
  'main',
  'mark',
  'mbp:pagebreak',
  'nav',
  'ol',
  'p',
  'pre',
  'q',
  'rb',
  'rp',
  'rt',
  'rtc',
  'ruby',
  's',
  'samp',
  'section',
  'small',
  'span',
  'strike',
  'strong',
  'sub',
  'summary',
  'sup',
  'table',
  'tbody',
  'td',
  'tfoot',
  'th',
  'thead',
  'time',
  'tr',
  'tt',
  'u',
  'ul',
  'var',
  'video',
  'wbr',
]);

// Elements that can carry a document, code, a form or page-wide settings: they go with their
// content. Any other element not kept is unwrapped: its content stays.
const droppedElements = new Set([
  'applet',
  'base',
  'basefont',
  'bgsound',
  'button',
  'canvas',
  'datalist',
  'dialog',
  'embed',
  'fieldset',
  'form',
  'frame',
  'frameset',
  'head',
  'iframe',
  'input',
  'isindex',
  'keygen',
  'legend',
  'link',
  'map',
  'math',
  'menu',
  'meta',
  'meter',
  'noembed',
  'noframes',
  'noscript',
  'object',
  'optgroup',
  'option',
  'output',
  'param',
  'picture',
  'plaintext',
  'portal',
  'progress',
  'script',
  'select',
  'slot',
  'source',
  'svg',
  'template',
  'textarea',
  'title',
  'track',
  'xmp',
]);

// Attributes of layout and text, on any kept element.
const keptAttributes = new Set([
  'abbr',
  'align',
  'alt',
  'bgcolor',
  'border',
  'cellpadding',
  'cellspacing',
  'char',
  'charoff',
  'clear',
  'class',
  'color',
  'cols',
  'colspan',
  'compact',
  'controls',
  'datetime',
  'dir',
  'face',
  'frame',
  'headers',
  'height',
  'hidden',
  'hspace',
  'id',
  'lang',
  'loop',
  'muted',
  'name',
  'noshade',
  'nowrap',
  'open',
  'reversed',
  'rows',
  'rowspan',
  'rules',
  'scope',
  'size',
  'span',
  'start',
  'summary',
  'title',
  'type',
  'valign',
  'value',
  'vspace',
  'width',
  'xml:lang',
]);

// Attributes that load an address, by element: only the book's own resources.
const resourceAttributes: Record<string, readonly string[]> = {
  img: ['src'],
  video: ['src', 'poster'],
  audio: ['src'],
};

/** An in-book link: a "filepos:" position or an anchor of the page. */
export function isBookLink(href: string): boolean {
  return /^filepos:\d+$/.test(href) || /^#[^\s]*$/.test(href);
}

/** What an image that loads later keeps: the number of its resource and its aspect ratio. */
const lazyImageValues: Record<string, RegExp> = {
  [lazyImage.resource]: /^\d{1,10}$/,
  [lazyImage.ratio]: /^\d{1,6} \/ \d{1,6}$/,
};

function keepsAttribute(element: Element, name: string, value: string, resources: BookResources): boolean {
  const tag = element.localName;
  if (tag === 'img' && name in lazyImageValues) return lazyImageValues[name].test(value);
  if (name === 'href') return tag === 'a' && isBookLink(value);
  if (resourceAttributes[tag]?.includes(name)) return resources.has(value);
  return keptAttributes.has(name);
}

function cleanAttributes(element: Element, resources: BookResources): void {
  for (const attribute of Array.from(element.attributes)) {
    const name = attribute.name.toLowerCase();
    if (name === 'style') continue;
    if (!keepsAttribute(element, name, attribute.value, resources)) element.removeAttributeNode(attribute);
  }
  if (element.hasAttribute('style')) {
    const { style } = element as HTMLElement;
    cleanDeclarations(style, resources);
    // Written back as parsed: what the engine did not read is not left for another to read.
    if (style.length === 0) element.removeAttribute('style');
    else element.setAttribute('style', style.cssText);
  }
}

/** A style-sheet link kept only when it names one of the book's own style records. */
function keepsLink(link: Element, resources: BookResources): boolean {
  const href = link.getAttribute('href') ?? '';
  if (link.getAttribute('rel')?.trim().toLowerCase() !== 'stylesheet' || !resources.has(href)) return false;
  for (const attribute of Array.from(link.attributes)) {
    if (attribute.name !== 'rel' && attribute.name !== 'href') link.removeAttributeNode(attribute);
  }
  return true;
}

function cleanStyleElement(style: Element, resources: BookResources): boolean {
  const text = cleanStyleSheet(style.textContent ?? '', resources);
  for (const attribute of Array.from(style.attributes)) style.removeAttributeNode(attribute);
  style.textContent = text;
  return text !== '';
}

function cleanChildren(parent: ParentNode, resources: BookResources): void {
  for (const node of Array.from(parent.childNodes)) {
    if (node.nodeType === Node.TEXT_NODE) continue;
    if (node.nodeType !== Node.ELEMENT_NODE) {
      node.remove(); // comments and processing instructions
      continue;
    }
    const element = node as Element;
    const name = element.localName;
    if (element.namespaceURI !== htmlNamespace || droppedElements.has(name)) {
      if (!(name === 'link' && element.namespaceURI === htmlNamespace && keepsLink(element, resources)))
        element.remove();
    } else if (name === 'style') {
      if (!cleanStyleElement(element, resources)) element.remove();
    } else if (keptElements.has(name)) {
      cleanAttributes(element, resources);
      cleanChildren(element, resources);
    } else {
      cleanChildren(element, resources);
      element.replaceWith(...Array.from(element.childNodes));
    }
  }
}

/**
 * `markup` parsed as HTML in an inert document and cleaned by the allow-list: book elements
 * with their layout attributes, images and media only from `resources`, links only within the
 * book, styles that load nothing else. Handed over as parsed, so nothing is parsed again.
 */
export function sanitizeBookMarkup(
  markup: string,
  resources: BookResources,
  doc: Document = document,
): DocumentFragment {
  // A template's content belongs to a document without a window: nothing loads and nothing runs.
  const template = doc.createElement('template');
  template.innerHTML = markup;
  cleanChildren(template.content, resources);
  return template.content;
}
