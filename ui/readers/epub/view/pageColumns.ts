/**
 * The paginated layout makes a section's body its column box: it sets the body's width, side
 * padding and margin so that one column and its gap take exactly one page step. A side border
 * of the book's own (a framed page look) would narrow every column, so each later page would
 * start a little further left of its page step: text cut at one edge, the next column showing
 * at the other. The body's side borders are therefore taken out before the section is laid out.
 */
export function keepColumnsOnPages(doc: Document): void {
  const body = doc.body;
  if (!body) return;
  body.style.setProperty('border-left-width', '0', 'important');
  body.style.setProperty('border-right-width', '0', 'important');
}

/**
 * In a right-to-left document the body, as wide as one page, sits at the right of a root as wide
 * as the whole frame, and the engine reports the space left of it as the body's margin; the frame
 * is sized from the text's width plus that margin, so it grows on every new layout without end
 * (and with it the page count). The root is therefore kept exactly as wide as the body.
 */
export function keepRightToLeftFrameWidth(doc: Document): void {
  const root = doc.documentElement;
  const view = doc.defaultView;
  if (!root || !view || view.getComputedStyle(root).direction !== 'rtl') return;
  root.style.setProperty('width', 'fit-content', 'important');
}
