import { DialogFrame } from '../common/DialogFrame';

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
    <DialogFrame
      titleId="confirm-title"
      title={title}
      panelClassName="confirm-modal"
      closeLabel="Cancel"
      onClose={onCancel}
    >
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
    </DialogFrame>
  );
}
