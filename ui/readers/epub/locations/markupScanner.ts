// One XML document's markup read in order, without building anything: elements, text and
// character data go to a handler. Markup that is not well-formed throws `NotWellFormed`,
// so that the caller can leave that document to the engine's own parser. Every step is
// one pass over the text: a hostile section costs its length, no more.

import { predefinedEntities } from '../book/stripInternalSubset';

export interface MarkupHandler {
  /** The document type's public id, if it has one; returns the named entities it brings. */
  doctype(publicId: string | undefined): Record<string, string> | null;
  open(name: string, attributes: ReadonlyMap<string, string>): void;
  close(): void;
  text(text: string): void;
  /** When given, takes text in place of `text`, as its length and whether it is all blanks: no string is made. */
  textRun?(length: number, blank: boolean): void;
  cdata(text: string): void;
}

export class NotWellFormed extends Error {}

const fail = (): never => {
  throw new NotWellFormed('The markup is not well-formed');
};

// XML's name characters, with every character from U+00C0 on taken as one of them.
const name = '[A-Za-z_:\\u00C0-\\uFFFF][-A-Za-z0-9._:\\u00B7\\u00C0-\\uFFFF]*';
const blank = '[ \\t\\n]';
const literal = `"[^"]*"|'[^']*'`;
const doctypeTag = new RegExp(
  `<!DOCTYPE${blank}+${name}(?:${blank}+(?:SYSTEM${blank}+(?:${literal})|PUBLIC${blank}+(${literal})${blank}+(?:${literal})))?${blank}*>`,
  'y',
);
const reference = /&(?:#([0-9]+)|#x([0-9a-fA-F]+)|([A-Za-z_:][-A-Za-z0-9._:]*));/y;
const notBlank = /[^ \t\n]/g;
// eslint-disable-next-line no-control-regex -- the characters XML does not allow
const notXmlChar = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;

// Tags are read a character at a time: a book's sections hold tens of thousands of them, and
// nothing is made for a tag but its name (and a map for one that has attributes).
const isNameStart = (code: number) =>
  (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a) || code === 0x5f || code === 0x3a || code >= 0xc0;
const isNameChar = (code: number) =>
  isNameStart(code) || (code >= 0x30 && code <= 0x39) || code === 0x2d || code === 0x2e || code === 0xb7;
const isBlank = (code: number) => code === 0x20 || code === 0x09 || code === 0x0a;

// What String.prototype.trim takes away.
const isWhiteSpace = (code: number) =>
  code === 0x20 ||
  (code >= 0x09 && code <= 0x0d) ||
  code === 0xa0 ||
  code === 0x1680 ||
  (code >= 0x2000 && code <= 0x200a) ||
  code === 0x2028 ||
  code === 0x2029 ||
  code === 0x202f ||
  code === 0x205f ||
  code === 0x3000 ||
  code === 0xfeff;

/** Whether `text` from `from` to `to` is all white space. */
export function isBlankRun(text: string, from: number, to: number): boolean {
  for (let at = from; at < to; at++) if (!isWhiteSpace(text.charCodeAt(at))) return false;
  return true;
}

// Distinct tag names kept to hand out again: a section's tags use a handful of names.
const keptNames = 32;

/** Attributes of a tag that has none. */
const noAttributes: ReadonlyMap<string, string> = new Map();

function isXmlChar(code: number): boolean {
  return (
    code === 0x9 ||
    code === 0xa ||
    code === 0xd ||
    (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0x10ffff)
  );
}

// Where `needle` next occurs in `text` at or after a position (Infinity when nowhere),
// searched again only once the position has passed it.
function finder(text: string, needle: string): (from: number) => number {
  let next = -1;
  return (from) => {
    if (next < from) {
      const found = text.indexOf(needle, from);
      next = found < 0 ? Infinity : found;
    }
    return next;
  };
}

/** Reads `source` (an XML document's text) into `handler`. */
export function scanMarkup(source: string, handler: MarkupHandler): void {
  const text = source.includes('\r') ? source.replace(/\r\n?/g, '\n') : source;
  if (notXmlChar.test(text)) fail();
  let entities: Record<string, string> | null = null;
  const entity = (entityName: string): string => {
    if (Object.hasOwn(predefinedEntities, entityName)) return predefinedEntities[entityName];
    return entities && Object.hasOwn(entities, entityName) ? entities[entityName] : fail();
  };

  // `from` to `to` of `within`, its references replaced; `ampAt` finds the next "&".
  const decoded = (within: string, from: number, to: number, ampAt: (from: number) => number): string => {
    let out = '';
    let at = from;
    for (let amp = ampAt(at); amp < to; amp = ampAt(at)) {
      out += within.slice(at, amp);
      reference.lastIndex = amp;
      const match = reference.exec(within);
      if (!match || reference.lastIndex > to) fail();
      const [, decimal, hex, named] = match!;
      if (named !== undefined) {
        out += entity(named);
      } else {
        const code = decimal !== undefined ? parseInt(decimal, 10) : parseInt(hex, 16);
        if (!isXmlChar(code)) fail();
        out += String.fromCodePoint(code);
      }
      at = reference.lastIndex;
    }
    return out + within.slice(at, to);
  };
  const ampAt = finder(text, '&');
  const cdataEndAt = finder(text, ']]>');

  // Past the name that starts at `from` (the same place when none starts there).
  const nameEnd = (from: number): number => {
    if (from >= text.length || !isNameStart(text.charCodeAt(from))) return from;
    let at = from + 1;
    while (at < text.length && isNameChar(text.charCodeAt(at))) at++;
    return at;
  };
  const blanksEnd = (from: number): number => {
    let at = from;
    while (at < text.length && isBlank(text.charCodeAt(at))) at++;
    return at;
  };
  const names: string[] = [];
  const nameAt = (from: number, to: number): string => {
    for (let i = 0; i < names.length; i++) {
      const known = names[i];
      if (known.length === to - from && text.startsWith(known, from)) return known;
    }
    const found = text.slice(from, to);
    if (names.length < keptNames) names.push(found);
    return found;
  };
  // The start tag at `lt`: `<name (blank+ name blank* = blank* value)* blank* /? >`.
  let tagAttributes: ReadonlyMap<string, string> = noAttributes;
  let tagEmpty = false;
  let tagEnd = 0;
  const startTag = (lt: number): string => {
    const end = nameEnd(lt + 1);
    if (end === lt + 1) fail();
    let found: Map<string, string> | null = null;
    let at = end;
    for (;;) {
      const after = blanksEnd(at);
      const code = text.charCodeAt(after);
      if (code === 0x2f || code === 0x3e) {
        at = after;
        break;
      }
      const nameTo = nameEnd(after);
      if (after === at || nameTo === after) fail();
      at = blanksEnd(nameTo);
      if (text.charCodeAt(at) !== 0x3d) fail();
      at = blanksEnd(at + 1);
      const quote = text.charCodeAt(at);
      if (quote !== 0x22 && quote !== 0x27) fail();
      let close = at + 1;
      for (; close < text.length && text.charCodeAt(close) !== quote; close++) {
        if (text.charCodeAt(close) === 0x3c) fail();
      }
      if (close >= text.length) fail();
      const attributeName = text.slice(after, nameTo);
      found ??= new Map();
      if (found.has(attributeName)) fail();
      const raw = text.slice(at + 1, close).replace(/[\t\n]/g, ' ');
      found.set(attributeName, decoded(raw, 0, raw.length, finder(raw, '&')));
      at = close + 1;
    }
    tagEmpty = text.charCodeAt(at) === 0x2f;
    if (tagEmpty) at++;
    if (text.charCodeAt(at) !== 0x3e) fail();
    tagAttributes = found ?? noAttributes;
    tagEnd = at + 1;
    return nameAt(lt + 1, end);
  };
  // Past the end tag at `lt`, which must close `name`.
  const endTag = (lt: number, name: string | undefined): number => {
    if (name === undefined || !text.startsWith(name, lt + 2)) fail();
    const end = lt + 2 + name!.length;
    if (end < text.length && isNameChar(text.charCodeAt(end))) fail();
    const at = blanksEnd(end);
    if (text.charCodeAt(at) !== 0x3e) fail();
    return at + 1;
  };

  const open: string[] = [];
  let rootSeen = false;
  let at = 0;
  while (at < text.length) {
    const lt = text.indexOf('<', at);
    const end = lt < 0 ? text.length : lt;
    if (end > at) {
      if (open.length === 0) {
        notBlank.lastIndex = at;
        if (notBlank.exec(text) && notBlank.lastIndex - 1 < end) fail();
      } else {
        if (cdataEndAt(at) < end) fail();
        if (!handler.textRun) {
          handler.text(decoded(text, at, end, ampAt));
        } else if (ampAt(at) >= end) {
          handler.textRun(end - at, isBlankRun(text, at, end));
        } else {
          const run = decoded(text, at, end, ampAt);
          handler.textRun(run.length, isBlankRun(run, 0, run.length));
        }
      }
    }
    if (lt < 0) break;
    if (text.startsWith('<!--', lt)) {
      const close = text.indexOf('-->', lt + 4);
      if (close < 0 || text.indexOf('--', lt + 4) !== close) fail();
      at = close + 3;
    } else if (text.startsWith('<![CDATA[', lt)) {
      const close = text.indexOf(']]>', lt + 9);
      if (close < 0 || open.length === 0) fail();
      handler.cdata(text.slice(lt + 9, close));
      at = close + 3;
    } else if (text.startsWith('<?', lt)) {
      const close = text.indexOf('?>', lt + 2);
      if (close < 0) fail();
      at = close + 2;
    } else if (text.startsWith('<!DOCTYPE', lt)) {
      doctypeTag.lastIndex = lt;
      const match = doctypeTag.exec(text);
      if (!match || rootSeen) fail();
      entities = handler.doctype(match![1]?.slice(1, -1));
      at = doctypeTag.lastIndex;
    } else if (text.startsWith('</', lt)) {
      at = endTag(lt, open.pop());
      handler.close();
    } else {
      const tagName = startTag(lt);
      if (rootSeen && open.length === 0) fail();
      rootSeen = true;
      handler.open(tagName, tagAttributes);
      if (tagEmpty) handler.close();
      else open.push(tagName);
      at = tagEnd;
    }
  }
  if (!rootSeen || open.length > 0) fail();
}
