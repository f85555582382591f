// The fixed choices of the reader settings dialog, value then label. An empty
// value (or 0 for the line spacing) stands for "no field": the reader's default.

interface SettingsOption<T> {
  value: T;
  label: string;
}

export const backgroundColorOptions: readonly SettingsOption<string>[] = [
  { value: '', label: 'Theme default' },
  { value: '#e8e4d9', label: 'Cream' },
  { value: '#f0e6d2', label: 'Sepia' },
  { value: '#1a1a1a', label: 'Dark' },
  { value: '#2d2d2d', label: 'Charcoal' },
  { value: '#ffffff', label: 'White' },
  { value: '#d6eaf0', label: 'Light blue' },
];

export const fontColorOptions: readonly SettingsOption<string>[] = [
  { value: '', label: 'Auto (from background)' },
  { value: '#1a1a1a', label: 'Black' },
  { value: '#333333', label: 'Dark gray' },
  { value: '#5c4033', label: 'Brown' },
  { value: '#e8e8e0', label: 'Light' },
  { value: '#cccccc', label: 'Silver' },
];

// Installed fonts only: a family that is missing gives way to the next in its list.
export const fontFamilyOptions: readonly SettingsOption<string>[] = [
  { value: '', label: 'Default (system)' },
  { value: 'Georgia, serif', label: 'Georgia' },
  { value: '"Times New Roman", Times, serif', label: 'Times New Roman' },
  { value: '"Palatino Linotype", Palatino, serif', label: 'Palatino' },
  { value: 'system-ui, -apple-system, sans-serif', label: 'System UI' },
  { value: 'Arial, Helvetica, sans-serif', label: 'Arial' },
  { value: 'Verdana, sans-serif', label: 'Verdana' },
  { value: '"Source Serif 4", Georgia, serif', label: 'Source Serif' },
  { value: '"Literata", Georgia, serif', label: 'Literata' },
];

export const lineHeightOptions: readonly SettingsOption<number>[] = [
  { value: 0, label: 'Default' },
  { value: 1.2, label: 'Tight (1.2)' },
  { value: 1.4, label: '1.4' },
  { value: 1.6, label: '1.6' },
  { value: 1.8, label: '1.8' },
  { value: 2, label: 'Loose (2)' },
];

/** A stored colour is a preset when its table holds it (the empty text included). */
export const backgroundColorPresetValues: ReadonlySet<string> = new Set(backgroundColorOptions.map((o) => o.value));
export const fontColorPresetValues: ReadonlySet<string> = new Set(fontColorOptions.map((o) => o.value));

/** The extra option of both colour selects. */
export const customOptionValue = '__custom__';
