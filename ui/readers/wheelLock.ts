import { wheelTurnIntervalMs } from '../common/timings';

interface WheelLock {
  /** Takes the lock for `wheelTurnIntervalMs` when it is free; false while it is held, which it does not extend. */
  take(): boolean;
  /** Frees the lock and clears its timer, for listeners that go away. */
  release(): void;
}

/** The lock that lets at most one wheel movement per `wheelTurnIntervalMs` turn a page. */
export function createWheelLock(): WheelLock {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    take() {
      if (timer !== null) return false;
      timer = setTimeout(() => {
        timer = null;
      }, wheelTurnIntervalMs);
      return true;
    },
    release() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
