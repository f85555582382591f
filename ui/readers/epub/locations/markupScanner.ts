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
  cdata(text: string): void;
}

export class NotWellFormed extends Error {}

const fail = (): never => {
  throw new NotWellFormed('The markup is not well-formed');
};

// XML's name characters, with every character from U+00C0 on taken as one of them.
const name = '[A-Za-z_:\\u00C0-\\uFFFF][-A-Za-z0-9._:\\u00B7\\u00C0-\\uFFFF]*';
const blank = '[ \\t\\n]';
const value = `"[^<"]*"|'[^<']*'`;
const literal = `"[^"]*"|'[^']*'`;
const startTag = new RegExp(`<(${name})((?:${blank}+${name}${blank}*=${blank}*(?:${value}))*)${blank}*(/?)>`, 'y');
const attribute = new RegExp(`(${name})${blank}*=${blank}*(?:"([^<"]*)"|'([^<']*)')`, 'g');
const endTag = new RegExp(`</(${name})${blank}*>`, 'y');
const doctypeTag = new RegExp(
  `<!DOCTYPE${blank}+${name}(?:${blank}+(?:SYSTEM${blank}+(?:${literal})|PUBLIC${blank}+(${literal})${blank}+(?:${literal})))?${blank}*>`,
  'y',
);
const reference = /&(?:#([0-9]+)|#x([0-9a-fA-F]+)|([A-Za-z_:][-A-Za-z0-9._:]*));/y;
const notBlank = /[^ \t\n]/g;
// eslint-disable-next-line no-control-regex -- the characters XML does not allow
const notXmlChar = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;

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

  const attributes = (list: string): Map<string, string> => {
    const found = new Map<string, string>();
    for (const match of list.matchAll(attribute)) {
      if (found.has(match[1])) fail();
      const raw = (match[2] ?? match[3]).replace(/[\t\n]/g, ' ');
      found.set(match[1], decoded(raw, 0, raw.length, finder(raw, '&')));
    }
    return found;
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
        handler.text(decoded(text, at, end, ampAt));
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
      endTag.lastIndex = lt;
      const match = endTag.exec(text);
      if (!match || match[1] !== open.pop()) fail();
      handler.close();
      at = endTag.lastIndex;
    } else {
      startTag.lastIndex = lt;
      const match = startTag.exec(text);
      if (!match || (rootSeen && open.length === 0)) fail();
      rootSeen = true;
      handler.open(match![1], attributes(match![2]));
      if (match![3]) handler.close();
      else open.push(match![1]);
      at = startTag.lastIndex;
    }
  }
  if (!rootSeen || open.length > 0) fail();
}
