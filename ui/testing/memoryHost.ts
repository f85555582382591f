// An in-memory host for tests: the store, dialog and file services with the
// semantics of the native host, behind the same bindings.
//
//   const host = installMemoryHost();        // swaps the transport; returns the host
//   host.files.set('/books/a.pdf', bytes);   // readable files; others: "forbidden path: " + path
//   host.dialogAnswers.push('/books/a.pdf'); // next dialog.open/save answer (empty queue: null;
//                                            // ask/confirm take booleans, empty queue: false)
//   host.setStoreFile('app-store.json', { theme: 'dark' }); // file text or object, read at first load
//   host.storeData('app-store.json');        // the store's current contents (a copy)
//   host.storeFile('app-store.json');        // the file's text as last saved
//   host.restart();                          // a new run: open stores are dropped, files stay
//   host.calls;                              // every request as { cmd, args }, in order
//   host.hook = async (cmd, args) => { ... } // runs before each request: await to delay it,
//                                            // throw a string (or Error) to fail it with that text
//   uninstallMemoryHost();                   // back to the real transport
//
// Arguments and replies go through JSON, as on the real bridge, so callers never
// share objects with the host. Replies come back on microtasks only, so tests
// with fake timers need not advance them. Replies and error texts are the native
// host's, as tests/contract/services.json lists them (ui/host/contract.test.ts runs
// that table here): unknown commands fail with "Command <cmd> not allowed by ACL",
// store operations on a store that was not loaded with "store not loaded: <path>",
// and a store lists its keys sorted.

import { setHostTransport, type HostTransport } from '../host/bridge';

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface MemoryHost extends HostTransport {
  files: Map<string, Uint8Array>;
  dialogAnswers: unknown[];
  calls: HostCall[];
  hook?: (cmd: string, args: Record<string, unknown>) => void | Promise<void>;
  setStoreFile(name: string, contents: string | Record<string, unknown>): void;
  storeFile(name: string): string | undefined;
  storeData(name: string): Record<string, unknown> | undefined;
  restart(): void;
}

type StoreData = Map<string, string>; // key -> JSON text of the value

function failureText(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

function jsonCopy<T>(value: T): T {
  return value === undefined ? value : JSON.parse(JSON.stringify(value));
}

function parseStoreFile(text: string | undefined): StoreData {
  const data: StoreData = new Map();
  if (text === undefined) return data;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return data;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return data;
  for (const [key, value] of Object.entries(parsed)) data.set(key, JSON.stringify(value));
  return data;
}

// The native store keeps its keys sorted.
function sortedEntries(data: StoreData): [string, unknown][] {
  return [...data].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([key, text]) => [key, JSON.parse(text)]);
}

function dataObject(data: StoreData): Record<string, unknown> {
  return Object.fromEntries(sortedEntries(data));
}

// The file's text as the native host writes it: two-space indentation, keys sorted
// (written by hand, since an object would put integer-like keys first).
function storeText(data: StoreData): string {
  const members = sortedEntries(data).map(
    ([key, value]) => `  ${JSON.stringify(key)}: ${JSON.stringify(value, null, 2).replace(/\n/g, '\n  ')}`,
  );
  return members.length === 0 ? '{}' : `{\n${members.join(',\n')}\n}`;
}

function argsError(cmd: string, name: string, reason: string): string {
  return `invalid args \`${name}\` for command \`${cmd}\`: ${reason}`;
}

function requiredArg(cmd: string, args: Record<string, unknown>, name: string): unknown {
  if (!(name in args)) throw argsError(cmd, name, 'missing required key');
  return args[name];
}

function stringArg(cmd: string, args: Record<string, unknown>, name: string): string {
  const value = requiredArg(cmd, args, name);
  if (typeof value !== 'string') throw argsError(cmd, name, 'expected a string');
  return value;
}

function optionalStringArg(cmd: string, args: Record<string, unknown>, name: string): string | undefined {
  const value = args[name];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== 'string') throw argsError(cmd, name, 'expected a string');
  return value;
}

// Arrays and objects in one another: 0 for a scalar.
function nestingOf(value: unknown): number {
  let deepest = 0;
  const pending: [unknown, number][] = [[value, 0]];
  for (let next = pending.pop(); next; next = pending.pop()) {
    const [item, depth] = next;
    if (item === null || typeof item !== 'object') continue;
    deepest = Math.max(deepest, depth + 1);
    for (const child of Object.values(item)) pending.push([child, depth + 1]);
  }
  return deepest;
}

// The native store's nesting limit, the file's object counted.
const maxStoreDepth = 64;

function isMap(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function isPlainFileName(name: string): boolean {
  return name !== '' && name !== '.' && name !== '..' && !/[/\\\0]/.test(name);
}

const storeOps = new Set([
  'load',
  'get_store',
  'get',
  'set',
  'delete',
  'has',
  'clear',
  'reset',
  'keys',
  'values',
  'entries',
  'length',
  'reload',
  'save',
]);
const dialogOps = new Set(['open', 'save', 'ask', 'confirm', 'message']);

function createMemoryHost(): MemoryHost {
  const fileTexts = new Map<string, string>();
  let stores = new Map<string, StoreData>();

  function storeOp(op: string, args: Record<string, unknown>): unknown {
    const cmd = `store.${op}`;
    const path = stringArg(cmd, args, 'path');
    if (op === 'load') {
      if (!isPlainFileName(path)) throw `store path must be a plain file name: ${JSON.stringify(path)}`;
      if (!stores.has(path)) stores.set(path, parseStoreFile(fileTexts.get(path)));
      return path;
    }
    if (op === 'get_store') return stores.has(path) ? path : null;
    const store = stores.get(path);
    if (!store) throw `store not loaded: ${path}`;
    const key = () => stringArg(cmd, args, 'key');
    switch (op) {
      case 'get': {
        const name = key();
        const member = optionalStringArg(cmd, args, 'member');
        const text = store.get(name);
        if (text === undefined) return [null, false];
        const value: unknown = JSON.parse(text);
        if (member === undefined) return [value, true];
        return isMap(value) && Object.hasOwn(value, member) ? [value[member], true] : [null, false];
      }
      case 'set': {
        const name = key();
        const member = optionalStringArg(cmd, args, 'member');
        const value = requiredArg(cmd, args, 'value');
        const limit = maxStoreDepth - (member === undefined ? 1 : 2);
        if (nestingOf(value) > limit)
          throw argsError(cmd, 'value', `nested deeper than ${limit} levels, the limit of a stored value`);
        if (member === undefined) {
          store.set(name, JSON.stringify(value));
        } else {
          const text = store.get(name);
          const current: unknown = text === undefined ? undefined : JSON.parse(text);
          const object = isMap(current) ? current : {};
          Object.defineProperty(object, member, { value, enumerable: true, writable: true, configurable: true });
          store.set(name, JSON.stringify(object));
        }
        return null;
      }
      case 'delete':
        return store.delete(key());
      case 'has':
        return store.has(key());
      case 'clear':
      case 'reset':
        store.clear();
        return null;
      case 'keys':
        return sortedEntries(store).map(([k]) => k);
      case 'values':
        return sortedEntries(store).map(([, value]) => value);
      case 'entries':
        return sortedEntries(store);
      case 'length':
        return store.size;
      case 'reload': {
        const fresh = parseStoreFile(fileTexts.get(path));
        store.clear();
        for (const [k, text] of fresh) store.set(k, text);
        return null;
      }
      default: // save
        fileTexts.set(path, storeText(store));
        return null;
    }
  }

  function dialogOp(op: string, args: Record<string, unknown>): unknown {
    if (op === 'message' || op === 'ask' || op === 'confirm') stringArg(`dialog.${op}`, args, 'message');
    switch (op) {
      case 'open':
      case 'save':
        return host.dialogAnswers.length > 0 ? host.dialogAnswers.shift() : null;
      case 'ask':
      case 'confirm':
        return host.dialogAnswers.length > 0 ? host.dialogAnswers.shift() : false;
      default: // message
        return null;
    }
  }

  async function request(cmd: string, args: Record<string, unknown>): Promise<void> {
    host.calls.push({ cmd, args });
    try {
      await host.hook?.(cmd, args);
    } catch (reason) {
      throw failureText(reason);
    }
    await Promise.resolve();
  }

  const host: MemoryHost = {
    files: new Map(),
    dialogAnswers: [],
    calls: [],

    async invoke(cmd, rawArgs) {
      const args = jsonCopy(rawArgs ?? {});
      await request(cmd, args);
      const [service, op] = cmd.split('.', 2);
      let result: unknown;
      if (service === 'store' && storeOps.has(op)) result = storeOp(op, args);
      else if (service === 'dialog' && dialogOps.has(op)) result = dialogOp(op, args);
      else throw `Command ${cmd} not allowed by ACL`;
      return jsonCopy(result ?? null);
    },

    async readFile(path) {
      await request('fs.readFile', { path });
      const bytes = host.files.get(path);
      if (!bytes) throw `forbidden path: ${path}`;
      return bytes.slice();
    },

    setStoreFile(name, contents) {
      fileTexts.set(name, typeof contents === 'string' ? contents : JSON.stringify(contents, null, 2));
    },
    storeFile: (name) => fileTexts.get(name),
    storeData(name) {
      const store = stores.get(name);
      return store && dataObject(store);
    },
    restart() {
      stores = new Map();
    },
  };
  return host;
}

/** Routes the page's bindings to an in-memory host (a new one unless given). */
export function installMemoryHost(host: MemoryHost = createMemoryHost()): MemoryHost {
  setHostTransport(host);
  return host;
}

export function uninstallMemoryHost(): void {
  setHostTransport(null);
}

/**
 * Holds back the first `store.get` of `key` until the returned function is called; the read
 * then sees the store as it is at that moment. Replaces `host.hook`.
 */
export function holdFirstRead(host: MemoryHost, key: string): () => void {
  let release = () => {};
  const held = new Promise<void>((resolve) => {
    release = resolve;
  });
  let first = true;
  host.hook = async (cmd, args) => {
    if (cmd !== 'store.get' || args.key !== key || !first) return;
    first = false;
    await held;
  };
  return release;
}
