import { focusableWithin } from './focusable';

type Box = Pick<DOMRect, 'left' | 'top' | 'right' | 'bottom'>;

/** Where `cover` rests once its slide has ended: its layout box, without its transform. */
function restingBox(cover: HTMLElement): Box {
  const origin = cover.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
  const left = origin.left + cover.offsetLeft;
  const top = origin.top + cover.offsetTop;
  return { left, top, right: left + cover.offsetWidth, bottom: top + cover.offsetHeight };
}

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * Until the returned stop runs, the controls of `scope` that `cover` lies over are out of the
 * Tab order, as the toolbar's sidebar toggle is while the sidebar is open; a modal dialog lies
 * above the cover, so its controls stay. Kept up to date as controls come and go and the window
 * changes size; stopping gives every control its own tab index back.
 */
export function keepCoveredOutOfTabOrder(cover: HTMLElement, scope: HTMLElement): () => void {
  const taken = new Map<HTMLElement, string | null>();

  const give = (control: HTMLElement) => {
    const index = taken.get(control);
    taken.delete(control);
    if (index === null || index === undefined) control.removeAttribute('tabindex');
    else control.setAttribute('tabindex', index);
  };

  const update = () => {
    const box = restingBox(cover);
    const covered = new Set<HTMLElement>();
    for (const control of [...focusableWithin(scope), ...taken.keys()]) {
      if (!control.isConnected || cover.contains(control) || control.closest('[aria-modal="true"]')) continue;
      const rect = control.getBoundingClientRect();
      if (rect.width > 0 && rect.height > 0 && overlaps(rect, box)) covered.add(control);
    }
    for (const control of [...taken.keys()]) if (!covered.has(control)) give(control);
    for (const control of covered) {
      if (taken.has(control)) continue;
      taken.set(control, control.getAttribute('tabindex'));
      control.tabIndex = -1;
    }
  };

  let frame = 0;
  const later = () => {
    if (frame === 0)
      frame = requestAnimationFrame(() => {
        frame = 0;
        update();
      });
  };
  const mutations = new MutationObserver(later);
  mutations.observe(scope, { childList: true, subtree: true });
  window.addEventListener('resize', later);
  update();

  return () => {
    cancelAnimationFrame(frame);
    mutations.disconnect();
    window.removeEventListener('resize', later);
    for (const control of [...taken.keys()]) give(control);
  };
}
