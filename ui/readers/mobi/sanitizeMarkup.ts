// Book markup runs no script of its own: it is parsed inert, cleaned, and only then inserted.

// Schemes whose URLs the engine runs as script.
const scriptSchemes = ['javascript:', 'vbscript:'];

// Document types that run their own scripts when a frame or object loads them from a data URL.
const scriptedDataTypes = /^data:(?:text\/html|application\/xhtml\+xml|image\/svg\+xml|text\/xml|application\/xml)\b/;

const htmlNamespace = 'http://www.w3.org/1999/xhtml';

const framingElements = new Set(['iframe', 'frame', 'object', 'embed']);

// Nested srcdoc documents deeper than this are dropped rather than cleaned.
const maxSrcdocDepth = 4;

/** The URL text as the engine reads its scheme: leading controls and spaces and every tab or line break dropped. */
function schemeText(value: string): string {
  // eslint-disable-next-line no-control-regex
  return value.replace(/^[\u0000-\u0020]+/, '').replace(/[\t\n\r]/g, '').toLowerCase();
}

/** Whether `value`, read as a URL, runs script: "javascript:" in any case, however padded. */
export function isScriptUrl(value: string): boolean {
  const text = schemeText(value);
  return scriptSchemes.some((scheme) => text.startsWith(scheme));
}

/** A refresh instruction of a meta element ("5; url=...") whose target is a script URL. */
function isScriptRefresh(meta: Element, value: string): boolean {
  if (meta.getAttribute('http-equiv')?.trim().toLowerCase() !== 'refresh') return false;
  const target = /^[^;,]*[;,]\s*(?:url\s*=\s*)?["']?([^"']*)/i.exec(value);
  return target !== null && isScriptUrl(target[1]);
}

function cleanElement(element: Element, depth: number): void {
  const name = element.localName.toLowerCase();
  for (const attribute of Array.from(element.attributes)) {
    const attributeName = attribute.name.toLowerCase();
    const value = attribute.value;
    const drop =
      attributeName.startsWith('on') ||
      isScriptUrl(value) ||
      (attributeName === 'values' && value.split(';').some(isScriptUrl)) ||
      (name === 'meta' && attributeName === 'content' && isScriptRefresh(element, value)) ||
      (framingElements.has(name) && scriptedDataTypes.test(schemeText(value)));
    if (drop) {
      element.removeAttributeNode(attribute);
    } else if (attributeName === 'srcdoc') {
      // A srcdoc document shares the page's origin: it gets the same cleaning.
      if (depth >= maxSrcdocDepth) element.removeAttributeNode(attribute);
      else attribute.value = cleanMarkupText(value, element.ownerDocument, depth + 1);
    }
  }
}

function cleanTree(root: DocumentFragment, depth: number): void {
  for (const script of Array.from(root.querySelectorAll('*')).filter((el) => el.localName.toLowerCase() === 'script')) {
    script.remove();
  }
  for (const element of Array.from(root.querySelectorAll('*'))) {
    cleanElement(element, depth);
    // A template's own content is a fragment of its own, which the query above does not enter.
    if (element.localName === 'template' && element.namespaceURI === htmlNamespace) {
      cleanTree((element as HTMLTemplateElement).content, depth);
    }
  }
}

function parseInert(markup: string, doc: Document): HTMLTemplateElement {
  // A template's content is parsed into an inert document: nothing loads and nothing runs.
  const template = doc.createElement('template');
  template.innerHTML = markup;
  return template;
}

function cleanMarkupText(markup: string, doc: Document, depth: number): string {
  const template = parseInert(markup, doc);
  cleanTree(template.content, depth);
  return template.innerHTML;
}

/**
 * `markup` parsed as HTML with every script element, every attribute whose name begins with
 * "on" and every attribute holding a script URL removed; everything else is left as it was.
 * The nodes are handed over as parsed, so nothing is parsed a second time on insertion.
 */
export function sanitizeBookMarkup(markup: string, doc: Document = document): DocumentFragment {
  const template = parseInert(markup, doc);
  cleanTree(template.content, 0);
  return template.content;
}
