// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { usePageTurnInput as useEpubPageTurnInput } from '../readers/epub/view/usePageTurnInput';
import { useArrowKeyScroll } from '../readers/mobi/useArrowKeyScroll';
import { usePageTurnInput as usePdfPageTurnInput } from '../readers/pdf/usePageTurnInput';
import { DialogFrame } from './DialogFrame';

afterEach(cleanup);

function Opener({ onClose, withField = true }: { onClose?: () => void; withField?: boolean }) {
  const [open, setOpen] = useState(false);
  const close = () => {
    onClose?.();
    setOpen(false);
  };
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      {open && (
        <DialogFrame titleId="t" title="Title" closeLabel="Close" onClose={close}>
          <div className="settings-body">
            {withField ? <input aria-label="Field" /> : <p>Text only</p>}
            <button disabled>Disabled</button>
          </div>
          {withField && (
            <div className="settings-footer">
              <button>Save</button>
            </div>
          )}
        </DialogFrame>
      )}
    </>
  );
}

function openDialog(props: Parameters<typeof Opener>[0] = {}) {
  render(
    <StrictMode>
      <Opener {...props} />
    </StrictMode>,
  );
  const opener = screen.getByRole('button', { name: 'Open' });
  opener.focus();
  fireEvent.click(opener);
  return opener;
}

const focused = () =>
  (document.activeElement as HTMLElement | null)?.getAttribute('aria-label') ?? document.activeElement?.textContent;
const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey });

describe('DialogFrame focus', () => {
  it('takes the focus on its close button, keeps Tab inside and gives the focus back', () => {
    const opener = openDialog();
    expect(focused()).toBe('Close');
    tab();
    expect(focused()).toBe('Field');
    tab();
    expect(focused()).toBe('Save');
    tab();
    expect(focused()).toBe('Close'); // wraps, skipping the disabled button
    tab(true);
    expect(focused()).toBe('Save');
    screen.getByRole('dialog').focus(); // a click on the panel's text focuses the dialog itself
    tab(true);
    expect(focused()).toBe('Save');

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('closes on Escape and keeps every key from the page behind it', () => {
    const onClose = vi.fn();
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    const opener = openDialog({ onClose });
    for (const key of ['ArrowRight', 'ArrowDown', 'a', 'Tab']) fireEvent.keyDown(screen.getByRole('textbox'), { key });
    expect(pageKeys).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    fireEvent.keyDown(opener, { key: 'ArrowRight' });
    expect(pageKeys).toHaveBeenCalledTimes(1);
    window.removeEventListener('keydown', pageKeys);
  });
});

describe('DialogFrame backdrop', () => {
  it.each([
    ['pressed and released on the backdrop', 'backdrop', true],
    ['pressed in the panel, released on the backdrop', 'field', false],
    ['pressed on the backdrop, released in the panel', 'field-click', false],
  ])('a click %s closes: %s', (_name, press, closes) => {
    const onClose = vi.fn();
    openDialog({ onClose });
    const backdrop = screen.getByRole('dialog');
    const field = screen.getByRole('textbox');
    fireEvent.mouseDown(press === 'field' ? field : backdrop);
    // A press and release on different elements clicks their common ancestor.
    fireEvent.click(press === 'field-click' ? field : backdrop);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });
});

// The readers listen for their keys on the window: a dialog's field keeps them.
function EpubKeys({ turn }: { turn: () => void }) {
  useEpubPageTurnInput({ turnNext: turn, turnPrev: turn, rightToLeft: () => false });
  return <div />;
}

function PdfKeys({ turn }: { turn: () => void }) {
  const area = useRef<HTMLDivElement>(null);
  usePdfPageTurnInput(area, 10, turn);
  return <div ref={area} />;
}

function MobiKeys({ turn }: { turn: () => void }) {
  const column = useRef<HTMLDivElement>(null);
  useArrowKeyScroll(column);
  return <div ref={column} onScroll={turn} />;
}

describe('DialogFrame keys and the readers', () => {
  it.each([
    ['EPUB', EpubKeys, ['ArrowLeft', 'ArrowRight']],
    ['PDF', PdfKeys, ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']],
    ['MOBI', MobiKeys, ['ArrowUp', 'ArrowDown']],
  ] as const)('arrow keys in an open dialog never move the %s view', (_name, Reader, readerKeys) => {
    const turn = vi.fn();
    const scrollBy = vi.fn(() => turn());
    Object.defineProperty(HTMLElement.prototype, 'scrollBy', { configurable: true, value: scrollBy });
    render(
      <>
        <Reader turn={turn} />
        <Opener />
      </>,
    );
    for (const key of readerKeys) fireEvent.keyDown(document.body, { key });
    expect(turn).toHaveBeenCalledTimes(readerKeys.length);

    turn.mockClear();
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    for (const key of readerKeys) fireEvent.keyDown(screen.getByRole('textbox'), { key });
    expect(turn).not.toHaveBeenCalled();
    delete (HTMLElement.prototype as { scrollBy?: unknown }).scrollBy;
  });
});
