// The messages that the page's listeners in the book's content documents post to the page's
// window (frameListeners.ts), and the one check every receiver applies.

/** Input that the EPUB view's listeners carry out of the book's content documents. */
export type EpubFrameMessage =
  | { type: 'epub-wheel'; deltaY: number }
  | { type: 'epub-mousemove' }
  | { type: 'epub-click' }
  | { type: 'epub-keydown'; key: 'ArrowLeft' | 'ArrowRight' };

type EpubFrameMessageType = EpubFrameMessage['type'];

/**
 * The frame message of `type` carried by `event`, or null when the message must be ignored:
 * only messages posted by this page's own window, from its own origin, count.
 */
export function acceptFrameMessage<T extends EpubFrameMessageType>(
  event: MessageEvent,
  type: T,
): Extract<EpubFrameMessage, { type: T }> | null {
  if (event.source !== window) return null;
  if (event.origin !== window.location.origin) return null;
  const data: unknown = event.data;
  if (typeof data !== 'object' || data === null) return null;
  if ((data as { type?: unknown }).type !== type) return null;
  return data as Extract<EpubFrameMessage, { type: T }>;
}
