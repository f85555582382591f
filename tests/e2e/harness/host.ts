// Host requests sent from inside the page, the way the page's bindings send them
// (ui/host/bridge.ts): window.lumetraHost.invoke for commands, and
// window.lumetraHost.readFile for a file's bytes.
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
  const [path, done] = [arguments[0], arguments[arguments.length - 1]];
  const text = (reason) => typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason);
  const base64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  window.lumetraHost.readFile(path).then((bytes) => done({ ok: base64(bytes) }), (reason) => done({ error: text(reason) }));
`;

/** The whole file as the page's file binding reads it. */
export async function readFileFromPage(driver: WebDriver, path: string): Promise<Outcome<Buffer>> {
  const outcome = await driver.executeAsync<Outcome<string>>(readFileScript, [path]);
  return 'ok' in outcome ? { ok: Buffer.from(outcome.ok, 'base64') } : outcome;
}
