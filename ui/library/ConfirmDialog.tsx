interface ConfirmDialogProps {
  isOpen: boolean;
  title: string;
  message: string;
  confirmLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({
  isOpen,
  title,
  message,
  confirmLabel = 'Confirm',
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  if (!isOpen) return null;
  return (
    <div
      className="settings-overlay"
      role="dialog"
      aria-modal="true"
      aria-labelledby="confirm-title"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div className="settings-panel confirm-modal">
        <div className="settings-header">
          <h2 id="confirm-title">{title}</h2>
          <button className="settings-close" aria-label="Cancel" onClick={onCancel}>
            {'\u00D7'}
          </button>
        </div>
        <div className="settings-body">
          <p className="confirm-message">{message}</p>
        </div>
        <div className="settings-footer">
          <button className="settings-btn secondary" onClick={onCancel}>
            Cancel
          </button>
          <button className="settings-btn primary" onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
