import { afterEach, describe, expect, it, vi } from 'vitest';
import { hostMissing, hostMissingText, invoke, setHostTransport } from './bridge';
import { openFileDialog } from './dialog';
import { readFile } from './fs';
import { openStore } from './store';

function fakeHost(reply: (message: unknown) => Promise<unknown>) {
  const invoke = vi.fn(reply);
  vi.stubGlobal('lumetraHost', { invoke });
  return invoke;
}

afterEach(() => {
  vi.unstubAllGlobals();
  setHostTransport(null);
});

describe('invoke transport', () => {
  it('sends { cmd, args } and resolves with the ok value', async () => {
    const post = fakeHost(async () => '{"ok": {"a": [1, 2]}}');
    await expect(invoke('store.get', { path: 'app-store.json', key: 'k' })).resolves.toEqual({ a: [1, 2] });
    expect(post).toHaveBeenCalledWith({ cmd: 'store.get', args: { path: 'app-store.json', key: 'k' } });
  });

  it.each([
    [
      'an error reply',
      async () => '{"error": "Command store.foo not allowed by ACL"}',
      'Command store.foo not allowed by ACL',
    ],
    ['a rejected call', async () => Promise.reject(new Error('handler gone')), 'handler gone'],
    ['a reply that is not JSON', async () => 'nonsense', 'Invalid host reply to store.foo'],
    ['a reply with neither ok nor error', async () => '{"value": 1}', 'Invalid host reply to store.foo'],
  ])('rejects with the text itself for %s', async (_name, reply, text) => {
    fakeHost(reply);
    const failure = await invoke('store.foo', {}).then(
      () => 'resolved',
      (reason: unknown) => reason,
    );
    expect(failure).toBe(text);
  });

  it('rejects with the text the page shows when it has no host bridge, and says it has none', async () => {
    await expect(invoke('store.load', { path: 'x' })).rejects.toBe(hostMissingText);
    expect(hostMissing()).toBe(hostMissingText);
    fakeHost(async () => '{"ok": null}');
    expect(hostMissing()).toBeNull();
  });

  it('turns the existence flag into undefined, keeping a stored null', async () => {
    const replies: Record<string, string> = {
      'store.load': '{"ok": "app-store.json"}',
      missing: '{"ok": [null, false]}',
      nulled: '{"ok": [null, true]}',
      zero: '{"ok": [0, true]}',
    };
    fakeHost(async (message) => {
      const { cmd, args } = message as { cmd: string; args: { key?: string } };
      return replies[cmd === 'store.get' ? args.key! : cmd];
    });
    const store = await openStore('app-store.json');
    expect(store.path).toBe('app-store.json');
    expect(await store.get('missing')).toBeUndefined();
    expect(await store.get('nulled')).toBeNull();
    expect(await store.get('zero')).toBe(0);
  });

  it('asks the open-file dialog for one file', async () => {
    const post = fakeHost(async () => '{"ok": "/home/u/a.epub"}');
    const filters = [{ name: 'Books', extensions: ['epub', 'mobi', 'pdf'] }];
    await expect(openFileDialog({ filters })).resolves.toBe('/home/u/a.epub');
    expect(post).toHaveBeenCalledWith({
      cmd: 'dialog.open',
      args: { filters, multiple: false, directory: false },
    });
  });
});

describe('whole-file read', () => {
  it('goes through the extension read function, and nowhere else', async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    const native = vi.fn(async (path: string) =>
      path === '/ok' ? new Uint8Array([1, 2, 3]) : Promise.reject('forbidden path: ' + path),
    );
    vi.stubGlobal('lumetraHost', { readFile: native });
    expect(await readFile('/ok')).toEqual(new Uint8Array([1, 2, 3]));
    await expect(readFile('/etc/x')).rejects.toBe('forbidden path: /etc/x');
    vi.stubGlobal('lumetraHost', undefined);
    await expect(readFile('/ok')).rejects.toBe(hostMissingText);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});
