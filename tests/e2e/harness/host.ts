// Host requests sent from inside the page, the way the page's bindings send them
// (ui/host/bridge.ts): window.lumetraHost.invoke for commands, and for
// a file's bytes the page's fast reader when the host provides one, else the
// bytes channel app://localhost/__bridge/fs.readFile.
import type { WebDriver } from './webdriver';

export type Outcome<T> = { ok: T } | { error: string };

const invokeScript = `
  const [cmd, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const text = (reason) => typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason);
  window.lumetraHost.invoke({ cmd, args }).then((reply) => {
    const parsed = JSON.parse(reply);
    done('error' in parsed ? { error: text(parsed.error) } : { ok: parsed.ok });
  }, (reason) => done({ error: text(reason) }));
`;

export function invoke<T = unknown>(driver: WebDriver, cmd: string, args: Record<string, unknown> = {}): Promise<Outcome<T>> {
  return driver.executeAsync<Outcome<T>>(invokeScript, [cmd, args]);
}

// Starts a request without waiting (e.g. one that opens a dialog); `collect` fetches its outcome.
export async function startInvoke(driver: WebDriver, name: string, cmd: string, args: Record<string, unknown> = {}): Promise<void> {
  await driver.execute(
    `
    const [name, cmd, args] = arguments;
    const text = (reason) => typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason);
    window.__e2eRequests = window.__e2eRequests || {};
    window.__e2eRequests[name] = null;
    window.lumetraHost.invoke({ cmd, args }).then((reply) => {
      const parsed = JSON.parse(reply);
      window.__e2eRequests[name] = 'error' in parsed ? { error: text(parsed.error) } : { ok: parsed.ok };
    }, (reason) => { window.__e2eRequests[name] = { error: text(reason) }; });
  `,
    [name, cmd, args],
  );
}

/** The outcome of a request begun with startInvoke, or null while it is pending. */
export function collect<T = unknown>(driver: WebDriver, name: string): Promise<Outcome<T> | null> {
  return driver.execute<Outcome<T> | null>('return (window.__e2eRequests || {})[arguments[0]] ?? null', [name]);
}

const readFileScript = `
  const [path, channel, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const text = (reason) => typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason);
  const base64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  (async () => {
    const fast = channel === 'page' && window.lumetraHost && window.lumetraHost.readFile;
    if (fast) return new Uint8Array(await fast(path));
    const body = new TextEncoder().encode(JSON.stringify({ path })).buffer;
    const response = await fetch('app://localhost/__bridge/fs.readFile', { method: 'POST', body });
    if (response.status !== 200) throw await response.text();
    return new Uint8Array(await response.arrayBuffer());
  })().then((bytes) => done({ ok: base64(bytes) }), (reason) => done({ error: text(reason) }));
`;

/**
 * The whole file as the page's file binding reads it ("page"), or always over
 * the bytes channel, the binding's fallback ("bytes").
 */
export async function readFileFromPage(driver: WebDriver, path: string, channel: 'page' | 'bytes' = 'page'): Promise<Outcome<Buffer>> {
  const outcome = await driver.executeAsync<Outcome<string>>(readFileScript, [path, channel]);
  return 'ok' in outcome ? { ok: Buffer.from(outcome.ok, 'base64') } : outcome;
}
