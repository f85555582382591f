import { useLayoutEffect, useRef } from 'react';

/** A ref that holds the value of the last committed render. */
export interface Latest<T> {
  readonly current: T;
}

/**
 * `value` as of the last committed render, for listeners and load steps that outlive the render.
 * It is refreshed in a layout effect: a render that React throws away never reaches it, as it
 * could with an assignment during render, and it is fresh before any passive effect, listener or
 * promise step after the commit runs, which a passive effect could not promise.
 */
export function useLatest<T>(value: T): Latest<T> {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}
