/** How far the container can scroll; 0 or less when the content fits. */
export function scrollRange(container: HTMLElement): number {
  return container.scrollHeight - container.clientHeight;
}

/** The scroll offset as a whole percentage of the range, halves rounded up. */
export function scrollPercentage(offset: number, range: number): number {
  return Math.round((offset * 100) / range);
}

export function progressText(percentage: number): string {
  return `${percentage}%`;
}

/** The stored position as a percentage to restore: a number from 0 to 100, else 0. */
export function restorePercentage(stored: unknown): number {
  return typeof stored === 'number' && stored >= 0 && stored <= 100 ? stored : 0;
}
