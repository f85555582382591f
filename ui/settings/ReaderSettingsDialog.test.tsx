// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { holdFirstRead, installMemoryHost, uninstallMemoryHost, type MemoryHost } from '../testing/memoryHost';
import { AppStore } from '../state/appStore';
import type { ReaderSettings } from '../state/types';
import { ReaderSettingsDialog } from './ReaderSettingsDialog';

const storeName = 'app-store.json';
let host: MemoryHost;
const onClose = vi.fn();
const onApply = vi.fn();

beforeEach(() => {
  host = installMemoryHost();
  onClose.mockClear();
  onApply.mockClear();
});

afterEach(() => {
  cleanup();
  uninstallMemoryHost();
});

// Store answers come on microtasks; one macrotask lets every chain finish.
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

function dialog(isOpen: boolean) {
  return (
    <StrictMode>
      <ReaderSettingsDialog isOpen={isOpen} onClose={onClose} onApply={onApply} />
    </StrictMode>
  );
}

async function open(stored?: ReaderSettings) {
  if (stored !== undefined) host.setStoreFile(storeName, { readerSettings: stored });
  const result = render(dialog(true));
  await settle();
  return result;
}

const field = (id: string) => document.getElementById(id) as HTMLSelectElement | HTMLInputElement | null;
const value = (id: string) => field(id)?.value;
const picker = (tooltip: string) => document.querySelector<HTMLInputElement>(`input[type="color"][title="${tooltip}"]`);
const choose = (id: string, next: string) => fireEvent.change(field(id)!, { target: { value: next } });
const storedSettings = () => host.storeData(storeName)?.readerSettings;
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

function pressBackdrop() {
  fireEvent.mouseDown(screen.getByRole('dialog'));
  fireEvent.click(screen.getByRole('dialog'));
}

async function save() {
  click('Save');
  await settle();
}

describe('ReaderSettingsDialog layout', () => {
  it('renders nothing while closed and the labelled dialog while open', async () => {
    const { rerender } = render(dialog(false));
    await settle();
    expect(document.body.innerHTML).toBe('<div></div>');
    expect(host.calls).toEqual([]);

    rerender(dialog(true));
    await settle();
    const overlay = screen.getByRole('dialog');
    expect(overlay.className).toBe('settings-overlay');
    expect(overlay.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByRole('heading', { level: 2, name: 'Reader Settings' }).id).toBe('settings-title');
    expect(overlay.getAttribute('aria-labelledby')).toBe('settings-title');
    expect(screen.getByRole('button', { name: 'Close settings' }).textContent).toBe('\u00D7');
    expect(
      [...document.querySelectorAll('.settings-group > label')].map((l) => [l.textContent, l.getAttribute('for')]),
    ).toEqual([
      ['Background color', 'settings-bg'],
      ['Font family', 'settings-font'],
      ['Font size (%)', 'settings-fontsize'],
      ['Line spacing', 'settings-lineheight'],
    ]);
    expect([...document.querySelectorAll('.settings-footer button')].map((b) => [b.textContent, b.className])).toEqual([
      ['Cancel', 'settings-btn secondary'],
      ['Save', 'settings-btn primary'],
    ]);
    const optionTexts = (id: string) => [...(field(id) as HTMLSelectElement).options].map((o) => [o.value, o.text]);
    expect(optionTexts('settings-bg').at(-1)).toEqual(['__custom__', 'Custom']);
    expect(optionTexts('settings-lineheight')).toEqual([
      ['0', 'Default'],
      ['1.2', 'Tight (1.2)'],
      ['1.4', '1.4'],
      ['1.6', '1.6'],
      ['1.8', '1.8'],
      ['2', 'Loose (2)'],
    ]);
    const size = field('settings-fontsize') as HTMLInputElement;
    expect([size.type, size.min, size.max, size.step]).toEqual(['number', '80', '150', '1']);
  });
});

describe('ReaderSettingsDialog opening', () => {
  it.each<[string, ReaderSettings, Record<string, string | null>]>([
    ['the empty record', {}, { bg: '', bgPicker: null, fc: null, font: '', size: '100', lh: '0' }],
    [
      'a background outside the presets',
      { backgroundColor: '#123456' },
      { bg: '__custom__', bgPicker: '#123456', fc: '', fcPicker: null },
    ],
    [
      'custom background and font colours with every field',
      {
        backgroundColor: '#123456',
        fontColor: '#abcdef',
        fontFamily: 'Georgia, serif',
        fontSize: 120,
        lineHeight: 1.6,
      },
      { bg: '__custom__', fc: '__custom__', fcPicker: '#abcdef', font: 'Georgia, serif', size: '120', lh: '1.6' },
    ],
    [
      'a custom background equal to a preset, with a font colour',
      { backgroundColor: '#e8e4d9', fontColor: '#5c4033' },
      { bg: '#e8e4d9', bgPicker: null, fc: null },
    ],
    [
      'a custom background with a preset font colour',
      { backgroundColor: '#010203', fontColor: '#5c4033' },
      { fc: '#5c4033', fcPicker: null },
    ],
  ])('with %s stored', async (_, stored, shown) => {
    await open(stored);
    const seen: Record<string, string | null> = {
      bg: value('settings-bg') ?? null,
      bgPicker: picker('Custom color')?.value ?? null,
      fc: value('settings-fc') ?? null,
      fcPicker: picker('Custom font color')?.value ?? null,
      font: value('settings-font') ?? null,
      size: value('settings-fontsize') ?? null,
      lh: value('settings-lineheight') ?? null,
    };
    expect(seen).toMatchObject(shown);
  });

  it('lets no late answer of a discarded read replace the working copy', async () => {
    host.setStoreFile(storeName, { readerSettings: { fontSize: 90 } });
    const release = holdFirstRead(host, 'readerSettings'); // strict mode's first run is discarded
    render(dialog(true));
    await settle();
    choose('settings-fontsize', '130');
    await act(() => AppStore.setReaderSettings({ fontSize: 110 }));
    release();
    await settle();
    expect(value('settings-fontsize')).toBe('130');
  });

  it('reads the stored record at every opening and replaces an unsaved working copy', async () => {
    const { rerender } = await open({ fontSize: 90 });
    choose('settings-fontsize', '140');
    click('Cancel');
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(dialog(false));
    rerender(dialog(true));
    expect(value('settings-fontsize')).toBe('140'); // until the record arrives
    await settle();
    expect(value('settings-fontsize')).toBe('90');

    rerender(dialog(false));
    await act(() => AppStore.setReaderSettings({ fontSize: 95 }));
    rerender(dialog(true));
    await settle();
    expect(value('settings-fontsize')).toBe('95');
  });

  it('keeps the previous working copy when the read fails, and reads again at the next opening', async () => {
    const { rerender } = await open({ fontSize: 90 });
    rerender(dialog(false));
    host.hook = (cmd, args) => {
      if (cmd === 'store.get' && args.key === 'readerSettings') throw 'store failed';
    };
    rerender(dialog(true));
    await settle();
    expect(value('settings-fontsize')).toBe('90');

    rerender(dialog(false));
    host.hook = undefined;
    await act(() => AppStore.setReaderSettings({ fontSize: 95 }));
    rerender(dialog(true));
    await settle();
    expect(value('settings-fontsize')).toBe('95');
  });
});

describe('ReaderSettingsDialog changes', () => {
  it.each([
    ['Theme default', '', '#f5f5f0'],
    ['Sepia', '#f0e6d2', '#f0e6d2'],
  ])('"Custom" chosen on %s starts the picker at %s', async (_, before, start) => {
    await open({});
    choose('settings-bg', before);
    choose('settings-bg', '__custom__');
    expect(picker('Custom color')!.value).toBe(start);
    expect(field('settings-fc')).not.toBeNull();
    await save();
    expect(storedSettings()).toEqual({ backgroundColor: start });
  });

  it.each([
    ['Auto (from background)', '', '#1a1a1a'],
    ['Brown', '#5c4033', '#5c4033'],
  ])('font colour "Custom" chosen on %s starts at %s', async (_, before, start) => {
    await open({ backgroundColor: '#123456' });
    choose('settings-fc', before);
    choose('settings-fc', '__custom__');
    expect(picker('Custom font color')!.value).toBe(start);
    fireEvent.input(picker('Custom font color')!, { target: { value: '#00ff7f' } });
    await save();
    expect(storedSettings()).toEqual({ backgroundColor: '#123456', fontColor: '#00ff7f' });
  });

  it('a preset background after a custom one with a font colour hides the row and drops the colour', async () => {
    await open({ backgroundColor: '#123456', fontColor: '#abcdef', fontSize: 110 });
    fireEvent.input(picker('Custom color')!, { target: { value: '#203040' } });
    choose('settings-bg', '#e8e4d9');
    expect(field('settings-fc')).toBeNull();
    expect(picker('Custom color')).toBeNull();
    await save();
    expect(storedSettings()).toEqual({ backgroundColor: '#e8e4d9', fontSize: 110 });
    expect(onApply).toHaveBeenCalledWith({ backgroundColor: '#e8e4d9', fontSize: 110 });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['200', '150', 150],
    ['50', '80', 80],
    ['', '100', 100],
    ['1', '80', 80],
    ['0', '100', 100],
    ['abc', '100', 100],
    ['112.5', '112.5', 112.5],
  ])('font size entry %j shows as typed, %s once committed, and Save stores %d', async (entry, shown, stored) => {
    await open({});
    choose('settings-fontsize', entry);
    expect(value('settings-fontsize')).toBe(entry === 'abc' ? '' : entry);
    fireEvent.blur(field('settings-fontsize')!);
    expect(value('settings-fontsize')).toBe(shown);
    await save();
    expect(storedSettings()).toEqual({ fontSize: stored });
    expect(onApply).toHaveBeenCalledWith({ fontSize: stored });
  });

  it('Save commits an entry still being typed', async () => {
    await open({ fontSize: 90 });
    choose('settings-fontsize', '1200');
    await save();
    expect(storedSettings()).toEqual({ fontSize: 150 });
  });

  it.each([
    ['Enter', (input: HTMLElement) => fireEvent.keyDown(input, { key: 'Enter' })],
    ['leaving the field', (input: HTMLElement) => fireEvent.blur(input)],
  ])(
    'typing 1, 2, 0 reads 1, 12, 120 and %s commits 120; an entry past the range commits clamped',
    async (_, commit) => {
      await open({ fontSize: 90 });
      const input = field('settings-fontsize')!;
      for (const typed of ['1', '12', '120']) {
        choose('settings-fontsize', typed);
        expect(value('settings-fontsize')).toBe(typed);
      }
      commit(input);
      expect(value('settings-fontsize')).toBe('120');
      choose('settings-fontsize', '1200');
      expect(value('settings-fontsize')).toBe('1200');
      commit(input);
      expect(value('settings-fontsize')).toBe('150');
      await save();
      expect(storedSettings()).toEqual({ fontSize: 150 });
    },
  );

  it.each([
    ['2', { lineHeight: 2 }],
    ['0', {}],
  ])('line spacing %s stores %j; "Default (system)" and "Theme default" store no field', async (choice, stored) => {
    await open({ lineHeight: 1.4, fontFamily: 'Verdana, sans-serif', backgroundColor: '#ffffff' });
    choose('settings-lineheight', choice);
    choose('settings-font', '');
    choose('settings-bg', '');
    await save();
    expect(storedSettings()).toEqual(stored);
  });
});

describe('ReaderSettingsDialog saving and closing', () => {
  it('"Save" without changes stores the record read at opening, hidden font colour included', async () => {
    const stored = { backgroundColor: '#e8e4d9', fontColor: '#5c4033', lineHeight: 1.8 };
    await open(stored);
    await save();
    expect(storedSettings()).toEqual(stored);
    expect(onApply).toHaveBeenCalledWith(stored);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Cancel', () => click('Cancel')],
    ['\u00D7', () => click('Close settings')],
    ['the backdrop', () => pressBackdrop()],
    ['Escape', () => fireEvent.keyDown(field('settings-fontsize')!, { key: 'Escape' })],
  ])('%s closes and stores nothing', async (_, close) => {
    await open({ fontSize: 90 });
    choose('settings-fontsize', '130');
    close();
    await settle();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onApply).not.toHaveBeenCalled();
    expect(storedSettings()).toEqual({ fontSize: 90 });
    expect(host.calls.some((c) => c.cmd === 'store.set' || c.cmd === 'store.save')).toBe(false);
  });

  it('clicks inside the panel do not close it, nor a press in the panel released on the backdrop', async () => {
    await open({});
    fireEvent.mouseDown(field('settings-fontsize')!);
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.click(document.querySelector('.settings-panel')!);
    fireEvent.click(screen.getByText('Font family'));
    fireEvent.click(field('settings-bg')!);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('when storing fails, neither applies nor closes, and Save can be tried again', async () => {
    await open({});
    choose('settings-fontsize', '120');
    host.hook = (cmd) => {
      if (cmd === 'store.save') throw 'disk full';
    };
    await save();
    expect(onApply).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();

    host.hook = undefined;
    await save();
    expect(onApply).toHaveBeenCalledWith({ fontSize: 120 });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(host.storeFile(storeName)).toContain('"fontSize": 120');
  });
});
