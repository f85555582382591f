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
// with fake timers need not advance them. Unknown commands fail with
// "Command <cmd> not allowed by ACL"; store operations on a store that was not
// loaded fail with "Store not found: <path>".

import { setHostTransport, type HostTransport } from './bridge';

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

function dataObject(data: StoreData): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, text] of data) out[key] = JSON.parse(text);
  return out;
}

export function createMemoryHost(): MemoryHost {
  const fileTexts = new Map<string, string>();
  let stores = new Map<string, StoreData>();

  function openedStore(args: Record<string, unknown>): StoreData {
    const store = stores.get(String(args.path));
    if (!store) throw `Store not found: ${String(args.path)}`;
    return store;
  }

  function key(args: Record<string, unknown>): string {
    if (typeof args.key !== 'string') throw 'invalid args: key must be a string';
    return args.key;
  }

  function storeOp(op: string, args: Record<string, unknown>): unknown {
    if (op === 'load') {
      if (typeof args.path !== 'string') throw 'invalid args: path must be a string';
      if (!stores.has(args.path)) stores.set(args.path, parseStoreFile(fileTexts.get(args.path)));
      return args.path;
    }
    if (op === 'get_store') return stores.has(String(args.path)) ? args.path : null;
    const store = openedStore(args);
    switch (op) {
      case 'get': {
        const text = store.get(key(args));
        return text === undefined ? [null, false] : [JSON.parse(text), true];
      }
      case 'set':
        store.set(key(args), JSON.stringify(args.value ?? null));
        return null;
      case 'delete':
        return store.delete(key(args));
      case 'has':
        return store.has(key(args));
      case 'clear':
      case 'reset':
        store.clear();
        return null;
      case 'keys':
        return [...store.keys()];
      case 'values':
        return [...store.values()].map((text) => JSON.parse(text));
      case 'entries':
        return [...store].map(([k, text]) => [k, JSON.parse(text)]);
      case 'length':
        return store.size;
      case 'reload': {
        const fresh = parseStoreFile(fileTexts.get(String(args.path)));
        store.clear();
        for (const [k, text] of fresh) store.set(k, text);
        return null;
      }
      case 'save':
        fileTexts.set(String(args.path), JSON.stringify(dataObject(store), null, 2));
        return null;
    }
    throw `Command store.${op} not allowed by ACL`;
  }

  function dialogOp(op: string): unknown {
    switch (op) {
      case 'open':
      case 'save':
        return host.dialogAnswers.length > 0 ? host.dialogAnswers.shift() : null;
      case 'ask':
      case 'confirm':
        return host.dialogAnswers.length > 0 ? host.dialogAnswers.shift() : false;
      case 'message':
        return null;
    }
    throw `Command dialog.${op} not allowed by ACL`;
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
      if (service === 'store' && op) result = storeOp(op, args);
      else if (service === 'dialog' && op) result = dialogOp(op);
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
