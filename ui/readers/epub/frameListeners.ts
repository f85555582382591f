import type { EpubFrameMessage } from '../../shell/readerView';

const probeEventType = 'epub-listener-probe';

function post(message: EpubFrameMessage): void {
  // "/" targets this page's own origin.
  window.postMessage(message, '/');
}

// WebKit runs no event listener, not even the page's own, in a frame sandboxed without
// "allow-scripts". A probe event tells whether this document runs them.
function listenersRun(doc: Document): boolean {
  let ran = false;
  const probe = () => {
    ran = true;
  };
  doc.addEventListener(probeEventType, probe);
  doc.dispatchEvent(new Event(probeEventType));
  doc.removeEventListener(probeEventType, probe);
  return ran;
}

/**
 * Attaches the page's input listeners to a book's content document; each posts an
 * `EpubFrameMessage` to the page's window. Returns false when the document runs no
 * listeners: its frame is then made transparent to the pointer, so that pointer input
 * reaches the page beneath it, and a click can no longer move the keyboard focus into it.
 */
export function attachFrameListeners(doc: Document): boolean {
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
  if (listenersRun(doc)) return true;
  const frame = doc.defaultView?.frameElement;
  if (frame instanceof HTMLElement) frame.style.pointerEvents = 'none';
  return false;
}
