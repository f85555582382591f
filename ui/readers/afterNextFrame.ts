/**
 * Runs `then` in the first task after the next frame has been painted; returns a cancel.
 * Work that would otherwise share the frame (and hold it back) waits for it this way.
 */
export function afterNextFrame(then: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(then, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
