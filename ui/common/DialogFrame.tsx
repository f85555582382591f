import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { focusableWithin } from './focusable';

interface DialogFrameProps {
  titleId: string;
  title: string;
  panelClassName?: string;
  closeLabel: string;
  onClose: () => void;
  children: ReactNode;
}

/** Tab and Shift+Tab cycle through the dialog's own controls. */
function keepTabInside(event: KeyboardEvent, overlay: HTMLElement): void {
  event.preventDefault();
  const controls = focusableWithin(overlay);
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const step = event.shiftKey ? -1 : 1;
  const next = at === -1 ? (event.shiftKey ? controls.length - 1 : 0) : (at + step + controls.length) % controls.length;
  controls[next].focus();
}

/**
 * The frame every dialog of the page shares: a modal backdrop and a panel with a header holding
 * the title and a close button. The dialog takes the focus while shown and gives it back when it
 * closes; Tab stays inside, Escape closes it, and no key reaches the page behind it. A click
 * closes it only when it was pressed and released on the backdrop itself.
 */
export function DialogFrame({ titleId, title, panelClassName, closeLabel, onClose, children }: DialogFrameProps) {
  const overlayRef = useRef<HTMLDivElement>(null);
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    const opener = document.activeElement;
    const overlay = overlayRef.current;
    if (overlay) (focusableWithin(overlay)[0] ?? overlay).focus(); // the header's close button
    return () => {
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    } else if (event.key === 'Tab') {
      keepTabInside(event, event.currentTarget);
    }
  };

  return (
    <div
      ref={overlayRef}
      className="settings-overlay"
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onMouseDown={(event) => {
        pressedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        const closes = pressedOnBackdrop.current && event.target === event.currentTarget;
        pressedOnBackdrop.current = false;
        if (closes) onClose();
      }}
    >
      <div className={panelClassName ? `settings-panel ${panelClassName}` : 'settings-panel'}>
        <div className="settings-header">
          <h2 id={titleId}>{title}</h2>
          <button className="settings-close" aria-label={closeLabel} onClick={onClose}>
            {'\u00D7'}
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
