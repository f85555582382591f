import type { EpubFrameMessage } from './frameMessages';

function post(message: EpubFrameMessage): void {
  // "/" targets this page's own origin.
  window.postMessage(message, '/');
}

/**
 * Attaches the page's input listeners to a book's content document; each posts an
 * `EpubFrameMessage` to the page's window.
 */
export function attachFrameListeners(doc: Document): void {
  doc.addEventListener('wheel', (event) => post({ type: 'epub-wheel', deltaY: event.deltaY }), {
    passive: true,
  });
  doc.addEventListener('mousemove', () => post({ type: 'epub-mousemove' }), { passive: true });
  doc.addEventListener('click', () => post({ type: 'epub-click' }));
  doc.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    post({ type: 'epub-keydown', key: event.key });
  });
}
