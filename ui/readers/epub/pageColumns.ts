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
