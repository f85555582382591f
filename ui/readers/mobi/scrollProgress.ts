/** How far the container can scroll; 0 or less when the content fits. */
export function scrollRange(container: HTMLElement): number {
  return container.scrollHeight - container.clientHeight;
}

/** Scrolls so that `fraction` of the range lies above the view; nothing when the content fits. */
export function keepFraction(container: HTMLElement, fraction: number): void {
  const range = scrollRange(container);
  if (range > 0) container.scrollTop = fraction * range;
}

/** The scroll offset as a whole percentage of the range, halves rounded up. */
export function scrollPercentage(offset: number, range: number): number {
  return Math.round((offset * 100) / range);
}

/** Decimal places of a saved place: a ten-thousandth of a percent is a few pixels of a 7 MB book. */
const placeDecimals = 4;

/**
 * The scroll offset as the percentage of the range to save as the place, to four decimals, so
 * that a restart lands on the same line of a long book; a whole number stored before reads the same.
 */
export function placePercentage(offset: number, range: number): number {
  const scale = 10 ** placeDecimals;
  return Math.round((offset * 100 * scale) / range) / scale;
}

export function progressText(percentage: number): string {
  return `${percentage}%`;
}

/** The stored position as a percentage to restore: a number from 0 to 100, else 0. */
export function restorePercentage(stored: unknown): number {
  return typeof stored === 'number' && stored >= 0 && stored <= 100 ? stored : 0;
}
