import type { ProgressDetail } from '../contract';

interface PageProgress {
  text: string;
  percentage: number;
  detail: ProgressDetail;
}

/** `page` of `count` as a whole percentage, halves rounded up. */
function pagePercentage(page: number, count: number): number {
  return Math.round((page * 100) / count);
}

/** "Page 2 of 3", shown while the main view has no progress text. */
export function pageInfoText(page: number, count: number): string {
  return `Page ${page} of ${count}`;
}

/** The progress report after a completed drawing of `page`. */
export function pageProgress(page: number, count: number): PageProgress {
  const percentage = pagePercentage(page, count);
  return {
    text: `${pageInfoText(page, count)} \u00b7 ${percentage}%`,
    percentage,
    detail: { currentPage: page, totalPages: count },
  };
}
