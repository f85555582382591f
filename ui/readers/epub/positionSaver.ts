import { AppStore } from '../../state/appStore';

/** Milliseconds after the last relocation before the position is saved. */
export const positionSaveDelayMs = 500;

export interface PositionSaver {
  save(path: string, cfi: string): void;
}

/** One trailing debouncer: each call cancels the pending save and schedules its own. */
export function createPositionSaver(): PositionSaver {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    save(path, cfi) {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        // Sent without waiting; a failed save is not shown.
        AppStore.setPosition(path, cfi).catch(() => undefined);
      }, positionSaveDelayMs);
    },
  };
}
