import { AppStore } from '../../state/appStore';

export const positionSaveDelay = 500;

export type PositionSaver = (path: string, page: number) => void;

/**
 * A trailing debouncer with one timer: each call replaces the pending one, whatever its book,
 * and the page is written `positionSaveDelay` ms after the last call, without waiting.
 */
export function createPositionSaver(
  save: (path: string, page: number) => Promise<void> = AppStore.setPosition,
): PositionSaver {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (path, page) => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      void save(path, page);
    }, positionSaveDelay);
  };
}
