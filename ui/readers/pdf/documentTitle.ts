const untitledDocument = 'PDF Document';

/** The document information's `Title`; an empty one stays empty, only a missing one is replaced. */
export function documentTitle(info: unknown): string {
  const title = typeof info === 'object' && info !== null ? (info as { Title?: unknown }).Title : undefined;
  return typeof title === 'string' ? title : untitledDocument;
}
