// Requests to the native host. Every other module calls the typed bindings
// beside this file (store.ts, dialog.ts, fs.ts); tests swap the transport for
// the in-memory host of ui/testing/memoryHost.ts.

/** Carries requests to a host. A failure rejects with the host's text (a string). */
export interface HostTransport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  readFile(path: string): Promise<Uint8Array>;
}

// Given to the app's main frame alone by the host's web-process extension.
interface HostGlobals {
  lumetraHost?: {
    invoke?: (message: unknown) => Promise<unknown>;
    readFile?: (path: string) => Promise<Uint8Array>;
  };
}

/** The failure of every host call when the page has no bridge, shown where a book would open. */
export const hostMissingText =
  'Lumetra E-Book Reader cannot open books: its web-process extension is missing or did not load. Reinstall the application.';

// A rejection reason as the host's text.
function failureText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

function unwrapReply(cmd: string, reply: unknown): unknown {
  let parsed: unknown;
  try {
    parsed = typeof reply === 'string' ? JSON.parse(reply) : undefined;
  } catch {
    parsed = undefined;
  }
  if (parsed !== null && typeof parsed === 'object') {
    if ('error' in parsed) throw failureText((parsed as { error: unknown }).error);
    if ('ok' in parsed) return (parsed as { ok: unknown }).ok;
  }
  throw `Invalid host reply to ${cmd}`;
}

/** The transport of the real page: the functions of window.lumetraHost. */
const webkitTransport: HostTransport = {
  async invoke(cmd, args) {
    const host = (globalThis as HostGlobals).lumetraHost;
    if (!host?.invoke) throw hostMissingText;
    let reply: unknown;
    try {
      reply = await host.invoke({ cmd, args });
    } catch (reason) {
      throw failureText(reason);
    }
    return unwrapReply(cmd, reply);
  },

  async readFile(path) {
    const read = (globalThis as HostGlobals).lumetraHost?.readFile;
    if (!read) throw hostMissingText;
    try {
      return await read(path);
    } catch (reason) {
      throw failureText(reason);
    }
  },
};

let transport: HostTransport = webkitTransport;

/** Replaces the transport (tests); null restores the real one. */
export function setHostTransport(next: HostTransport | null): void {
  transport = next ?? webkitTransport;
}

/** The text to show instead of the reader when the real page has no host bridge; null when it has one. */
export function hostMissing(): string | null {
  return transport === webkitTransport && !(globalThis as HostGlobals).lumetraHost?.invoke ? hostMissingText : null;
}

/** Sends one request; resolves with the host's value, rejects with its text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport.invoke(cmd, args) as Promise<T>;
}

/** The whole file's bytes; rejects with the host's text. */
export function readFileBytes(path: string): Promise<Uint8Array> {
  return transport.readFile(path);
}
