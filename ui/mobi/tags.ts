// Finding the tags of chapter markup as an HTML parser reads them, so that a rewrite lands in a
// real tag and never in the text, comment or attribute value of another.

// Elements whose content is text up to their end tag, not markup.
const rawTextElements = new Set([
  'script',
  'style',
  'xmp',
  'iframe',
  'noembed',
  'noframes',
  'noscript',
  'textarea',
  'title',
]);

const isSpace = (c: string) => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
const isLetter = (c: string) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

/**
 * The index of the ">" that ends the tag opened at `lt`, or -1 when the text ends first. A ">"
 * inside a quoted attribute value does not end it; a quote starts a value only after "=".
 */
function tagEnd(text: string, lt: number): number {
  let i = lt + 1;
  const n = text.length;
  while (i < n) {
    const c = text[i];
    if (c === '>') return i;
    if (c !== '=') {
      i++;
      continue;
    }
    i++;
    while (i < n && isSpace(text[i])) i++;
    const quote = text[i];
    if (quote === '"' || quote === "'") {
      const close = text.indexOf(quote, i + 1);
      if (close < 0) return -1;
      i = close + 1;
    }
  }
  return -1;
}

function tagName(tag: string): string {
  const m = /^<([a-zA-Z][^\s/>]*)/.exec(tag);
  return m ? m[1].toLowerCase() : '';
}

/** Where the text after a start tag of `name` goes back to markup: at its end tag, or `from`. */
function afterContent(text: string, name: string, from: number): number {
  if (name === 'plaintext') return text.length;
  if (!rawTextElements.has(name)) return from;
  const endTag = new RegExp(`</${name}(?=[\\s/>]|$)`, 'gi');
  endTag.lastIndex = from;
  return endTag.exec(text)?.index ?? text.length;
}

/** Where markup goes on after the comment, end tag or other non-start tag at `lt`; -1 at an unfinished one. */
function skipOther(text: string, lt: number): number {
  if (text.startsWith('<!--', lt)) {
    if (text.startsWith('<!-->', lt)) return lt + 5;
    if (text.startsWith('<!--->', lt)) return lt + 6;
    const close = text.indexOf('-->', lt + 4);
    return close < 0 ? -1 : close + 3;
  }
  if (text.startsWith('</', lt) && isLetter(text[lt + 2] ?? '')) {
    const gt = tagEnd(text, lt);
    return gt < 0 ? -1 : gt + 1;
  }
  const close = text.indexOf('>', lt);
  return close < 0 ? -1 : close + 1;
}

/**
 * Rewrites every start tag whose text begins with one of `prefixes` (letters as written): the
 * tag runs from its "<" to the ">" that ends it. Comments, end tags and the content of script,
 * style and other raw-text elements are passed over; an unfinished tag ends the pass.
 */
export function rewriteTags(text: string, prefixes: readonly string[], rewrite: (tag: string) => string): string {
  let out = '';
  let copied = 0;
  let from = 0;
  for (;;) {
    const lt = text.indexOf('<', from);
    if (lt < 0) break;
    const next = text[lt + 1] ?? '';
    if (next === '!' || next === '?' || next === '/') {
      from = skipOther(text, lt);
      if (from < 0) break;
      continue;
    }
    if (!isLetter(next)) {
      from = lt + 1;
      continue;
    }
    const gt = tagEnd(text, lt);
    if (gt < 0) break;
    const tag = text.slice(lt, gt + 1);
    if (prefixes.some((prefix) => tag.startsWith(prefix))) {
      const changed = rewrite(tag);
      if (changed !== tag) {
        out += text.slice(copied, lt) + changed;
        copied = gt + 1;
      }
    }
    from = afterContent(text, tagName(tag), gt + 1);
  }
  return copied === 0 ? text : out + text.slice(copied);
}
