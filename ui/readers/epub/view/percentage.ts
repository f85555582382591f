/**
 * Whole percentage of the location at `index` among `count` (at least 1) locations.
 * An index that is not a number, or below 0, counts as 0.
 */
export function locationPercentage(index: unknown, count: number): number {
  if (count <= 1) return 100;
  const i = typeof index === 'number' && !Number.isNaN(index) && index > 0 ? index : 0;
  return Math.round((i / (count - 1)) * 100);
}

/** The first "<digits>%" in a progress text, such as 45 in "3 / 12 · 45%". */
export function seedPercentage(progress: string | null | undefined): number | undefined {
  const match = progress ? /(\d+)%/.exec(progress) : null;
  return match ? Number(match[1]) : undefined;
}
