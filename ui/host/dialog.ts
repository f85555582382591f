// The dialog service: the native open-file dialog.

import { invoke } from './bridge';

interface DialogFilter {
  name: string;
  extensions: string[];
}

interface OpenFileDialogOptions {
  title?: string;
  filters?: DialogFilter[];
}

/** One file; the chosen path, or null when the user cancels. */
export function openFileDialog(options: OpenFileDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog.open', {
    ...(options.title === undefined ? {} : { title: options.title }),
    filters: options.filters ?? [],
    multiple: false,
    directory: false,
  });
}
