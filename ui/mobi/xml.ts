// XML-to-object reader over the strict sax tokenizer.
import { EventEmitter } from 'events';
import sax from 'sax';

export type XmlRecord = { [key: string]: unknown };

interface XmlParserOptions {
  strict: boolean;
  attrkey: string;
  charkey: string;
  explicitCharkey: boolean;
  explicitArray: boolean;
  explicitRoot: boolean;
  explicitChildren: boolean;
  preserveChildrenOrder: boolean;
  childkey: string;
  charsAsChildren: boolean;
  includeWhiteChars: boolean;
  trim: boolean;
  normalize: boolean;
  normalizeTags: boolean;
  ignoreAttrs: boolean;
  mergeAttrs: boolean;
  xmlns: boolean;
  validator: unknown;
  attrNameProcessors: unknown;
  attrValueProcessors: unknown;
  tagNameProcessors: unknown;
  valueProcessors: unknown;
  emptyTag: unknown;
  async: boolean;
  chunkSize: number;
  xmlnskey?: string;
}

/** The default option sets by name. */
const xmlParserDefaults: Readonly<Record<'0.2', Readonly<XmlParserOptions>>> = {
  '0.2': {
    strict: true,
    attrkey: '$',
    charkey: '_',
    explicitCharkey: false,
    explicitArray: true,
    explicitRoot: true,
    explicitChildren: false,
    preserveChildrenOrder: false,
    childkey: '$$',
    charsAsChildren: false,
    includeWhiteChars: false,
    trim: false,
    normalize: false,
    normalizeTags: false,
    ignoreAttrs: false,
    mergeAttrs: false,
    xmlns: false,
    validator: null,
    attrNameProcessors: null,
    attrValueProcessors: null,
    tagNameProcessors: null,
    valueProcessors: null,
    emptyTag: '',
    async: false,
    chunkSize: 10000,
  },
};

// ASCII spaces and line breaks, U+00A0, the other Zs, U+2028, U+2029, U+FEFF.
const blankPattern = /^[\s\u00a0\ufeff]*$/;
const isBlank = (text: string) => blankPattern.test(text);

function stripByteOrderMark(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** Records have no prototype, so every tag or attribute name is an ordinary key. */
function newRecord(): XmlRecord {
  return Object.create(null) as XmlRecord;
}

const CDATA = Symbol('cdata');

type ParseCallback = (err: Error | null, result?: XmlRecord | null) => void;

export class XmlObjectParser extends EventEmitter {
  options: XmlParserOptions;
  saxParser!: sax.SAXParser;
  resultObject: XmlRecord | null = null;
  EXPLICIT_CHARKEY = false;
  errThrown = false;
  ended = false;
  remaining = '';

  constructor(options: Partial<XmlParserOptions> = {}) {
    super();
    this.options = { ...xmlParserDefaults['0.2'] };
    for (const key of Object.keys(options) as (keyof XmlParserOptions)[]) {
      (this.options as unknown as Record<string, unknown>)[key] = options[key];
    }
    if (this.options.xmlns) this.options.xmlnskey = this.options.attrkey + 'ns';
    this.reset();
  }

  assignOrPush(record: XmlRecord, key: string, value: unknown): void {
    if (!(key in record)) {
      record[key] = this.options.explicitArray ? [value] : value;
    } else {
      if (!Array.isArray(record[key])) record[key] = [record[key]];
      (record[key] as unknown[]).push(value);
    }
  }

  reset(): void {
    this.removeAllListeners();
    const parser = sax.parser(this.options.strict, { trim: false, normalize: false, xmlns: this.options.xmlns });
    this.saxParser = parser;
    this.errThrown = false;
    this.ended = false;
    this.resultObject = null;
    this.EXPLICIT_CHARKEY = this.options.explicitCharkey;

    const { attrkey, charkey, childkey, explicitChildren, preserveChildrenOrder } = this.options;
    const stack: XmlRecord[] = [];
    let attributes: [string, string][] = [];

    parser.onerror = (err) => {
      parser.resume();
      if (!this.errThrown) {
        this.errThrown = true;
        this.emit('error', err);
      }
    };
    parser.onend = () => {
      if (!this.ended) {
        this.ended = true;
        this.emit('end', this.resultObject);
      }
    };
    parser.onattribute = (attr) => {
      attributes.push([attr.name, attr.value]);
    };
    parser.onopentag = (node) => {
      const record = newRecord();
      record[charkey] = '';
      if (!this.options.ignoreAttrs && attributes.length > 0) {
        const attrs = newRecord();
        for (const [name, value] of attributes) attrs[name] = value;
        record[attrkey] = attrs;
      }
      attributes = [];
      record['#name'] = node.name;
      stack.push(record);
    };
    const addText = (text: string, cdata: boolean) => {
      const top = stack[stack.length - 1];
      if (!top) return;
      top[charkey] = (top[charkey] as string) + text;
      if (cdata) (top as Record<symbol, boolean>)[CDATA] = true;
    };
    parser.ontext = (text) => addText(text, false);
    parser.oncdata = (text) => addText(text, true);
    parser.onclosetag = () => {
      const record = stack.pop() as XmlRecord;
      const name = record['#name'] as string;
      const parent = stack[stack.length - 1];
      const cdata = (record as Record<symbol, boolean>)[CDATA] === true;
      delete (record as Record<symbol, boolean>)[CDATA];
      const text = record[charkey] as string;
      if (isBlank(text) && !cdata) {
        delete record[charkey];
      } else {
        if (this.options.trim) record[charkey] = text.trim();
        if (this.options.normalize) record[charkey] = (record[charkey] as string).replace(/\s{2,}/g, ' ').trim();
      }
      let value: unknown = record;
      if (parent) {
        if (explicitChildren && preserveChildrenOrder) {
          const copy = newRecord();
          for (const key of Object.keys(record)) copy[key] = record[key];
          if (!(childkey in parent)) parent[childkey] = [];
          (parent[childkey] as XmlRecord[]).push(copy);
        }
        delete record['#name'];
        const keys = Object.keys(record);
        if (keys.length === 1 && keys[0] === charkey && !this.EXPLICIT_CHARKEY) value = record[charkey];
        this.assignOrPush(parent, name, value);
      } else {
        const result = newRecord();
        if (this.options.explicitRoot) result[name] = record;
        this.resultObject = this.options.explicitRoot ? result : record;
        this.ended = true;
        this.emit('end', this.resultObject);
      }
    };
  }

  parseString(text: string, callback?: ParseCallback): void {
    if (callback) {
      this.on('end', (result: XmlRecord | null) => {
        this.reset();
        callback(null, result);
      });
      this.on('error', (err: Error) => {
        this.reset();
        callback(err);
      });
    }
    try {
      const str = String(text);
      if (isBlank(str)) {
        this.emit('end', null);
        return;
      }
      this.saxParser.write(stripByteOrderMark(str)).close();
    } catch (err) {
      if (!(this.errThrown || this.ended)) {
        this.errThrown = true;
        this.emit('error', err);
      } else if (this.ended) {
        throw err;
      }
    }
  }

  parseStringPromise(text: string): Promise<XmlRecord | null> {
    return new Promise((resolve, reject) => {
      this.parseString(text, (err, result) => (err ? reject(err) : resolve(result ?? null)));
    });
  }
}

function parseXmlString(text: string, options?: unknown): Promise<XmlRecord | null> {
  const opts = typeof options === 'object' && options !== null ? (options as Partial<XmlParserOptions>) : {};
  return new XmlObjectParser(opts).parseStringPromise(text);
}

/** Resolves with the result record, or null for a blank text. */
export async function parseXml(text: string, options: Partial<XmlParserOptions> = {}): Promise<XmlRecord | null> {
  return parseXmlString(text, options);
}
