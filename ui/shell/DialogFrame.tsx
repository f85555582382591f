import type { ReactNode } from 'react';

interface DialogFrameProps {
  titleId: string;
  title: string;
  panelClassName?: string;
  closeLabel: string;
  onClose: () => void;
  children: ReactNode;
}

/**
 * The frame every dialog of the page shares: a modal backdrop that closes the dialog when it is
 * clicked itself, and a panel with a header holding the title and a close button.
 */
export function DialogFrame({ titleId, title, panelClassName, closeLabel, onClose, children }: DialogFrameProps) {
  return (
    <div
      className="settings-overlay"
      role="dialog"
      aria-modal="true"
      aria-labelledby={titleId}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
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
