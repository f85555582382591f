import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { invoke } from '../host/bridge';
import { openFileDialog } from '../host/dialog';
import { readFile } from '../host/fs';
import { installMemoryHost, uninstallMemoryHost, type MemoryHost } from './memoryHost';
import { getStore, openStore } from '../host/store';

let host: MemoryHost;
beforeEach(() => {
  host = installMemoryHost();
});
afterEach(() => uninstallMemoryHost());

describe('memory host store', () => {
  it('hands out the same store for the same name', async () => {
    expect(await getStore('a.json')).toBeNull();
    const first = await openStore('a.json');
    await first.set('k', 1);
    const again = await openStore('a.json');
    expect(await again.get('k')).toBe(1);
    expect(await (await getStore('a.json'))!.get('k')).toBe(1);
    expect(await (await openStore('b.json')).get('k')).toBeUndefined();
  });

  it('never shares objects with the caller', async () => {
    const store = await openStore('a.json');
    const value = { list: [1] };
    await store.set('k', value);
    value.list.push(2);
    const got = await store.get<{ list: number[] }>('k');
    expect(got).toEqual({ list: [1] });
    got!.list.push(3);
    expect(await store.get('k')).toEqual({ list: [1] });
  });

  it('answers the listing operations', async () => {
    const store = await openStore('a.json');
    await store.set('x', 1);
    await store.set('y', null);
    expect(await store.has('y')).toBe(true);
    expect(await store.keys()).toEqual(['x', 'y']);
    expect(await store.values()).toEqual([1, null]);
    expect(await store.entries()).toEqual([
      ['x', 1],
      ['y', null],
    ]);
    expect(await store.length()).toBe(2);
    expect(await store.delete('x')).toBe(true);
    expect(await store.delete('x')).toBe(false);
    await store.clear();
    expect(await store.length()).toBe(0);
  });

  it('keeps unsaved changes in memory only; the file is read at the first load of a run', async () => {
    host.setStoreFile('a.json', '{"other": {"n": 1}, "k": "old"}');
    const store = await openStore('a.json');
    expect(await store.get('k')).toBe('old');
    await store.set('k', 'saved');
    await store.save();
    await store.set('k', 'unsaved');
    expect(JSON.parse(host.storeFile('a.json')!)).toEqual({ other: { n: 1 }, k: 'saved' });
    host.restart();
    expect(await (await openStore('a.json')).get('k')).toBe('saved');
  });

  it.each(['not json', '[1, 2]', '"text"'])('reads the file %j as an empty store', async (text) => {
    host.setStoreFile('a.json', text);
    const store = await openStore('a.json');
    expect(await store.length()).toBe(0);
    await store.set('k', true);
    await store.save();
    expect(host.storeFile('a.json')).toBe('{\n  "k": true\n}');
  });
});

describe('memory host files, dialogs and hook', () => {
  it('reads only the files it has, as copies', async () => {
    host.files.set('/home/u/a.pdf', new Uint8Array([1, 2]));
    const bytes = await readFile('/home/u/a.pdf');
    bytes[0] = 9;
    expect(await readFile('/home/u/a.pdf')).toEqual(new Uint8Array([1, 2]));
    await expect(readFile('/mnt/b.pdf')).rejects.toBe('forbidden path: /mnt/b.pdf');
  });

  it('answers dialogs from its queue, then as cancelled', async () => {
    host.dialogAnswers.push('/home/u/a.epub');
    expect(await openFileDialog({ filters: [{ name: 'Books', extensions: ['epub'] }] })).toBe('/home/u/a.epub');
    expect(await openFileDialog()).toBeNull();
    expect(await invoke('dialog.confirm', { message: 'Sure?' })).toBe(false);
    expect(host.calls.map((call) => call.cmd)).toEqual(['dialog.open', 'dialog.open', 'dialog.confirm']);
  });

  it('fails or delays requests through the hook', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    host.hook = async (cmd) => {
      if (cmd === 'store.save') throw 'disk full';
      if (cmd === 'fs.readFile') throw new Error('busy');
      if (cmd === 'store.load') await gate;
    };
    let loaded = false;
    const opening = openStore('a.json').then(() => (loaded = true));
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(loaded).toBe(false);
    release();
    await opening;
    await expect((await openStore('a.json')).save()).rejects.toBe('disk full');
    await expect(readFile('/x')).rejects.toBe('busy');
  });
});
