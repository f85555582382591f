// epub.js lays out, and the frame reads as HTML, only documents whose root is an HTML
// root. Any other root (an SVG spine item, above all) goes into the body of an XHTML
// page; an SVG drawing alone in it fills the page.

const xhtmlNs = 'http://www.w3.org/1999/xhtml';
const svgNs = 'http://www.w3.org/2000/svg';
const drawingStyle =
  'html,body{margin:0;padding:0;height:100%}body>svg:only-child{display:block;width:100%;height:100vh}';

/** The section as epub.js holds it: `contents` is the element it serializes. */
interface LoadedSection {
  contents?: Element;
}

export function sectionAsPage(doc: Document, section?: LoadedSection): void {
  const root = doc.documentElement;
  if (!root || root.localName.toLowerCase() === 'html') return;
  const html = doc.createElementNS(xhtmlNs, 'html');
  const head = doc.createElementNS(xhtmlNs, 'head');
  const body = doc.createElementNS(xhtmlNs, 'body');
  if (root.namespaceURI === svgNs) {
    const style = doc.createElementNS(xhtmlNs, 'style');
    style.textContent = drawingStyle;
    head.appendChild(style);
  }
  html.append(head, body);
  doc.replaceChild(html, root);
  body.appendChild(root);
  if (section) section.contents = html;
}
