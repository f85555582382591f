import type { EpubDisplayed } from '../epubTypes';

/** Joins the parts of a progress text. */
const progressSeparator = ' · ';

function pagePart(displayed: Partial<EpubDisplayed> | undefined): string {
  const page = displayed?.page;
  const total = displayed?.total;
  return page && total ? `${page} / ${total}` : '';
}

/** Section pages and, when above 0, the percentage; the empty text when neither is known. */
export function relocationProgressText(
  displayed: Partial<EpubDisplayed> | undefined,
  percentage: number | undefined,
): string {
  const pages = pagePart(displayed);
  const percent = percentage !== undefined && percentage > 0 ? `${percentage}%` : '';
  return pages && percent ? pages + progressSeparator + percent : pages || percent;
}

/** The report made once the locations exist: the percentage always shows, 0 included. */
export function locationsProgressText(displayed: Partial<EpubDisplayed> | undefined, percentage: number): string {
  const pages = pagePart(displayed);
  return pages ? `${pages}${progressSeparator}${percentage}%` : `${percentage}%`;
}
