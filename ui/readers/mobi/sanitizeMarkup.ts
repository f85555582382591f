// Book markup runs no script of its own: it is parsed inert, cleaned, and only then inserted.

// Schemes whose URLs the engine runs as script.
const scriptSchemes = ['javascript:', 'vbscript:'];

// Document types that run their own scripts when a frame or object loads them from a data URL.
const scriptedDataTypes = /^data:(?:text\/html|application\/xhtml\+xml|image\/svg\+xml|text\/xml|application\/xml)\b/;

const htmlNamespace = 'http://www.w3.org/1999/xhtml';

const framingElements = new Set(['iframe', 'frame', 'object', 'embed']);

/** The URL text as the engine reads its scheme: leading controls and spaces and every tab or line break dropped. */
function schemeText(value: string): string {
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

function cleanElement(element: Element): void {
  const name = element.localName.toLowerCase();
  for (const attribute of Array.from(element.attributes)) {
    const attributeName = attribute.name.toLowerCase();
    const value = attribute.value;
    const drop =
      attributeName.startsWith('on') ||
      // A srcdoc document runs in the page's origin, and markup cleaned once can change meaning
      // when it is parsed again: it goes whole.
      attributeName === 'srcdoc' ||
      isScriptUrl(value) ||
      (attributeName === 'values' && value.split(';').some(isScriptUrl)) ||
      (name === 'meta' && attributeName === 'content' && isScriptRefresh(element, value)) ||
      (framingElements.has(name) && scriptedDataTypes.test(schemeText(value)));
    if (drop) element.removeAttributeNode(attribute);
  }
}

function cleanTree(root: DocumentFragment): void {
  for (const script of Array.from(root.querySelectorAll('*')).filter((el) => el.localName.toLowerCase() === 'script')) {
    script.remove();
  }
  for (const element of Array.from(root.querySelectorAll('*'))) {
    cleanElement(element);
    // A template's own content is a fragment of its own, which the query above does not enter.
    if (element.localName === 'template' && element.namespaceURI === htmlNamespace) {
      cleanTree((element as HTMLTemplateElement).content);
    }
  }
}

function parseInert(markup: string, doc: Document): HTMLTemplateElement {
  // A template's content is parsed into an inert document: nothing loads and nothing runs.
  const template = doc.createElement('template');
  template.innerHTML = markup;
  return template;
}

/**
 * `markup` parsed as HTML with every script element, every attribute whose name begins with
 * "on" and every attribute holding a script URL removed; everything else is left as it was.
 * The nodes are handed over as parsed, so nothing is parsed a second time on insertion.
 */
export function sanitizeBookMarkup(markup: string, doc: Document = document): DocumentFragment {
  const template = parseInert(markup, doc);
  cleanTree(template.content);
  return template.content;
}
