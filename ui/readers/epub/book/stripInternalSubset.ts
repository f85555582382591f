// A book's XML may declare entities in its document type's internal subset; nested
// ones expand without end ("billion laughs"). Before any book XML reaches a parser
// the internal subset is taken out, so no entity beyond the predefined ones exists.
// A reference to an entity it declared stays in the text as written ("&name;").

/** XML's predefined entities, the only ones that exist in a book's XML. */
export const predefinedEntities: Readonly<Record<string, string>> = {
  amp: '&',
  lt: '<',
  gt: '>',
  quot: '"',
  apos: "'",
};

// Where the construct opened at `from` ends (after `close`), or the text's end.
function endOf(text: string, from: number, close: string): number {
  const at = text.indexOf(close, from);
  return at < 0 ? text.length : at + close.length;
}

// After blanks, the XML declaration, comments and processing instructions: where the
// document type declaration would start.
function prologEnd(text: string): number {
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  for (;;) {
    while (at < text.length && /\s/.test(text[at])) at++;
    if (text.startsWith('<?', at)) at = endOf(text, at + 2, '?>');
    else if (text.startsWith('<!--', at)) at = endOf(text, at + 4, '-->');
    else return at;
  }
}

interface Doctype {
  /** The declaration up to its internal subset, if it has one. */
  head: string;
  /** The internal subset, without its brackets, or null. */
  subset: string | null;
  /** Index just after the declaration's ">"; the text's length when it never closes. */
  end: number;
  closed: boolean;
}

// Reads `<!DOCTYPE name ExternalID? [subset]? >` at `start`: quoted strings and the
// subset's comments and processing instructions may hold "]" and ">".
function readDoctype(text: string, start: number): Doctype {
  let at = start + '<!DOCTYPE'.length;
  let head = '';
  while (at < text.length) {
    const c = text[at];
    if (c === '"' || c === "'") {
      at = endOf(text, at + 1, c);
    } else if (c === '>') {
      return { head: text.slice(start, at), subset: null, end: at + 1, closed: true };
    } else if (c === '[') {
      head = text.slice(start, at);
      break;
    } else {
      at++;
    }
  }
  if (at >= text.length) return { head: text.slice(start), subset: null, end: text.length, closed: false };
  const subsetStart = at + 1;
  at = subsetStart;
  while (at < text.length) {
    const c = text[at];
    if (c === '"' || c === "'") at = endOf(text, at + 1, c);
    else if (text.startsWith('<!--', at)) at = endOf(text, at + 4, '-->');
    else if (text.startsWith('<?', at)) at = endOf(text, at + 2, '?>');
    else if (c === ']') break;
    else at++;
  }
  if (at >= text.length) return { head, subset: text.slice(subsetStart), end: text.length, closed: false };
  const subset = text.slice(subsetStart, at);
  const close = text.indexOf('>', at);
  if (close < 0) return { head, subset, end: text.length, closed: false };
  return { head, subset, end: close + 1, closed: true };
}

// General entities (not "%" parameter entities) named by the subset's declarations.
function declaredEntities(subset: string): Set<string> {
  const names = new Set<string>();
  for (const match of subset.matchAll(/<!ENTITY\s+([^\s%"'<>]+)/g)) {
    if (!Object.hasOwn(predefinedEntities, match[1])) names.add(match[1]);
  }
  return names;
}

// References to `names` written out as text, outside comments, character data and
// processing instructions.
function escapeReferences(text: string, names: Set<string>): string {
  if (names.size === 0) return text;
  const pattern =
    /<!--[\s\S]*?(?:-->|$)|<!\[CDATA\[[\s\S]*?(?:\]\]>|$)|<\?[\s\S]*?(?:\?>|$)|&([^\s;&<>"'#][^\s;&<>"']*);/g;
  return text.replace(pattern, (whole, name: string | undefined) =>
    name !== undefined && names.has(name) ? `&amp;${name};` : whole,
  );
}

/**
 * `text` without its document type's internal subset. A declaration without one is
 * kept; one that never closes takes the rest of the text with it (the parser then
 * fails as for any broken file).
 */
export function stripInternalSubset(text: string): string {
  const start = prologEnd(text);
  if (text.slice(start, start + 9).toUpperCase() !== '<!DOCTYPE') return text;
  const doctype = readDoctype(text, start);
  if (!doctype.closed) return text.slice(0, start);
  if (doctype.subset === null) return text;
  const kept = `${doctype.head.trimEnd()}>`;
  return text.slice(0, start) + kept + escapeReferences(text.slice(doctype.end), declaredEntities(doctype.subset));
}
