import { AppStore } from '../state/appStore';
import type { ReadingPosition } from '../state/types';
import { logFailure } from '../common/logFailure';
import { positionSaveDelayMs } from '../common/timings';

export type PositionSaver = (path: string, position: ReadingPosition) => void;

/**
 * One trailing debouncer per reader view, shared by the books it shows one after another:
 * each call cancels the pending save, whatever its book, and schedules its own
 * `positionSaveDelayMs` later. The save is sent without waiting.
 */
export function createPositionSaver(
  save: (path: string, position: ReadingPosition) => Promise<void> = AppStore.setPosition,
): PositionSaver {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (path, position) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      save(path, position).catch(logFailure);
    }, positionSaveDelayMs);
  };
}
