import { AppStore } from '../../state/appStore';

/** Milliseconds after the last scroll before the position is saved. */
export const positionSaveDelayMs = 500;

export type PositionSaver = (path: string, percentage: number) => void;

/**
 * A trailing debouncer with one timer: each call cancels the pending save, whatever its book,
 * and schedules its own `positionSaveDelayMs` later, sent without waiting.
 */
export function createPositionSaver(
  save: (path: string, percentage: number) => Promise<void> = AppStore.setPosition,
): PositionSaver {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (path, percentage) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      // A failed save is not shown.
      save(path, percentage).catch(() => undefined);
    }, positionSaveDelayMs);
  };
}
