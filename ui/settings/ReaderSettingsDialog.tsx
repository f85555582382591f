import { useEffect, useState, type ChangeEvent } from 'react';
import { AppStore } from '../state/appStore';
import type { ReaderSettings } from '../state/types';
import { DialogFrame } from '../common/DialogFrame';
import {
  backgroundColorOptions,
  backgroundColorPresetValues,
  customOptionValue,
  fontColorOptions,
  fontColorPresetValues,
  fontFamilyOptions,
  lineHeightOptions,
} from './options';

const customBackgroundStart = '#f5f5f0';
const customFontColorStart = '#1a1a1a';
const fontSizeDefault = 100;
const fontSizeMin = 80;
const fontSizeMax = 150;

interface ReaderSettingsDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onApply?: (settings: ReaderSettings) => void;
}

/** The record with `field` set to `value`, or without it when `value` is undefined. */
function withField<K extends keyof ReaderSettings>(
  settings: ReaderSettings,
  field: K,
  value: ReaderSettings[K] | undefined,
): ReaderSettings {
  const next = { ...settings };
  if (value === undefined) delete next[field];
  else next[field] = value;
  return next;
}

const isCustom = (color: string | undefined, presets: ReadonlySet<string>) =>
  color !== undefined && color !== '' && !presets.has(color);

const startsWithHash = (color: string | undefined): color is string => color?.startsWith('#') ?? false;

/** The entered font size clamped to 80..150; empty, 0 or not a number gives 100. */
function fontSizeFromEntry(entry: string): number {
  const number = Number(entry); // the empty entry reads as 0
  if (!Number.isFinite(number) || number === 0) return fontSizeDefault;
  return Math.min(fontSizeMax, Math.max(fontSizeMin, number));
}

export function ReaderSettingsDialog({ isOpen, onClose, onApply }: ReaderSettingsDialogProps) {
  const [workingSettings, setWorkingSettings] = useState<ReaderSettings>({});
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const [customBackground, setCustomBackground] = useState(false);
  const [customFontColor, setCustomFontColor] = useState(false);
  // The font size as typed, until it is committed (Enter, leaving the field, Save).
  const [fontSizeEntry, setFontSizeEntry] = useState<string | null>(null);

  // Closing drops the loaded copy: the next opening reads the stored settings again.
  const [wasOpen, setWasOpen] = useState(isOpen);
  if (wasOpen !== isOpen) {
    setWasOpen(isOpen);
    if (!isOpen) setSettingsLoaded(false);
  }

  useEffect(() => {
    if (!isOpen || settingsLoaded) return;
    let ignore = false;
    AppStore.getReaderSettings().then(
      (stored) => {
        if (ignore) return;
        setWorkingSettings(stored);
        setCustomBackground(isCustom(stored.backgroundColor, backgroundColorPresetValues));
        setCustomFontColor(isCustom(stored.fontColor, fontColorPresetValues));
        setFontSizeEntry(null);
        setSettingsLoaded(true);
      },
      // The previous working copy stays; the next opening reads again.
      () => undefined,
    );
    return () => {
      ignore = true;
    };
  }, [isOpen, settingsLoaded]);

  if (!isOpen) return null;

  const change = <K extends keyof ReaderSettings>(field: K, value: ReaderSettings[K] | undefined) =>
    setWorkingSettings((current) => withField(current, field, value));

  const onBackgroundSelect = (event: ChangeEvent<HTMLSelectElement>) => {
    const value = event.target.value;
    if (value === customOptionValue) {
      setCustomBackground(true);
      setWorkingSettings((current) =>
        withField(
          current,
          'backgroundColor',
          startsWithHash(current.backgroundColor) ? current.backgroundColor : customBackgroundStart,
        ),
      );
      return;
    }
    setCustomBackground(false);
    setCustomFontColor(false);
    setWorkingSettings((current) =>
      withField(withField(current, 'backgroundColor', value || undefined), 'fontColor', undefined),
    );
  };

  const onFontColorSelect = (event: ChangeEvent<HTMLSelectElement>) => {
    const value = event.target.value;
    if (value === customOptionValue) {
      setCustomFontColor(true);
      setWorkingSettings((current) =>
        withField(current, 'fontColor', startsWithHash(current.fontColor) ? current.fontColor : customFontColorStart),
      );
      return;
    }
    setCustomFontColor(false);
    change('fontColor', value || undefined);
  };

  const withFontSizeCommitted = (settings: ReaderSettings) =>
    fontSizeEntry === null ? settings : withField(settings, 'fontSize', fontSizeFromEntry(fontSizeEntry));

  const commitFontSize = () => {
    if (fontSizeEntry === null) return;
    setWorkingSettings(withFontSizeCommitted);
    setFontSizeEntry(null);
  };

  const saveSettings = async () => {
    const settings = withFontSizeCommitted(workingSettings);
    commitFontSize();
    try {
      await AppStore.setReaderSettings(settings);
    } catch {
      // Not stored: the dialog stays open and Save may be tried again.
      return;
    }
    onApply?.(settings);
    onClose();
  };

  const { backgroundColor, fontColor } = workingSettings;
  const lineHeight = workingSettings.lineHeight || 0;

  return (
    <DialogFrame titleId="settings-title" title="Reader Settings" closeLabel="Close settings" onClose={onClose}>
      <div className="settings-body">
        <div className="settings-group">
          <label htmlFor="settings-bg">Background color</label>
          <div className="settings-row">
            <select
              id="settings-bg"
              value={customBackground ? customOptionValue : (backgroundColor ?? '')}
              onChange={onBackgroundSelect}
            >
              {backgroundColorOptions.map((option) => (
                <option key={option.value} value={option.value}>
                  {option.label}
                </option>
              ))}
              <option value={customOptionValue}>Custom</option>
            </select>
            {customBackground && (
              <input
                type="color"
                title="Custom color"
                value={startsWithHash(backgroundColor) ? backgroundColor : customBackgroundStart}
                onChange={(event) => change('backgroundColor', event.target.value.toLowerCase())}
              />
            )}
          </div>
        </div>
        {customBackground && (
          <div className="settings-group">
            <label htmlFor="settings-fc">Font color</label>
            <div className="settings-row">
              <select
                id="settings-fc"
                value={customFontColor ? customOptionValue : (fontColor ?? '')}
                onChange={onFontColorSelect}
              >
                {fontColorOptions.map((option) => (
                  <option key={option.value} value={option.value}>
                    {option.label}
                  </option>
                ))}
                <option value={customOptionValue}>Custom</option>
              </select>
              {customFontColor && (
                <input
                  type="color"
                  title="Custom font color"
                  value={startsWithHash(fontColor) ? fontColor : customFontColorStart}
                  onChange={(event) => change('fontColor', event.target.value.toLowerCase())}
                />
              )}
            </div>
          </div>
        )}
        <div className="settings-group">
          <label htmlFor="settings-font">Font family</label>
          <select
            id="settings-font"
            value={workingSettings.fontFamily ?? ''}
            onChange={(event) => change('fontFamily', event.target.value || undefined)}
          >
            {fontFamilyOptions.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
        <div className="settings-group">
          <label htmlFor="settings-fontsize">Font size (%)</label>
          <input
            id="settings-fontsize"
            type="number"
            min={fontSizeMin}
            max={fontSizeMax}
            step={1}
            value={fontSizeEntry ?? workingSettings.fontSize ?? fontSizeDefault}
            onChange={(event) => setFontSizeEntry(event.target.value)}
            onBlur={commitFontSize}
            onKeyDown={(event) => {
              if (event.key === 'Enter') commitFontSize();
            }}
          />
        </div>
        <div className="settings-group">
          <label htmlFor="settings-lineheight">Line spacing</label>
          <select
            id="settings-lineheight"
            value={String(lineHeight)}
            onChange={(event) => change('lineHeight', Number(event.target.value) || undefined)}
          >
            {lineHeightOptions.map((option) => (
              <option key={option.value} value={String(option.value)}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="settings-footer">
        <button className="settings-btn secondary" onClick={onClose}>
          Cancel
        </button>
        <button className="settings-btn primary" onClick={() => void saveSettings()}>
          Save
        </button>
      </div>
    </DialogFrame>
  );
}
