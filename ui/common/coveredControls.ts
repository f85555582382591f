import { isTabStop } from './focusable';

type Box = Pick<DOMRect, 'left' | 'top' | 'right' | 'bottom'>;

/** Where `cover` rests once its slide has ended: its layout box, without its transform. */
function restingBox(cover: HTMLElement): Box {
  const origin = cover.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
  const left = origin.left + cover.offsetLeft;
  const top = origin.top + cover.offsetTop;
  return { left, top, right: left + cover.offsetWidth, bottom: top + cover.offsetHeight };
}

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** Elements that are or may become Tab stops (once enabled, given an address or an index). */
const controlSelector = 'button, input, select, textarea, a, [tabindex]';

/** The attributes that make an element a Tab stop or not, or a dialog that lies above the cover. */
const watchedAttributes = ['disabled', 'href', 'tabindex', 'aria-modal'];

/**
 * Until the returned stop runs, the controls of `scope` that `cover` lies over are out of the
 * Tab order, as the toolbar's sidebar toggle is while the sidebar is open; a modal dialog lies
 * above the cover, so its controls stay. Kept up to date as controls come and go, become enabled,
 * are shown or hidden, or move under the cover or out from under it, and as the window changes
 * size; stopping gives every control its own tab index back.
 *
 * The cover's own content (a chapter list of any length) is never walked: mutations inside it are
 * passed over, and each change outside it costs only the controls it added, removed or changed.
 * Where the controls lie is followed by an intersection observer whose root is the cover's box.
 */
export function keepCoveredOutOfTabOrder(cover: HTMLElement, scope: HTMLElement): () => void {
  /** Controls out of the Tab order, with the tab index each had. */
  const taken = new Map<HTMLElement, string | null>();
  /** The controls followed, and whether each was last seen under the cover. */
  const watched = new Map<HTMLElement, boolean>();
  let box = restingBox(cover);

  const give = (control: HTMLElement) => {
    const index = taken.get(control);
    taken.delete(control);
    if (index === null || index === undefined) control.removeAttribute('tabindex');
    else control.setAttribute('tabindex', index);
  };

  const settle = (control: HTMLElement) => {
    const covered = watched.get(control) === true && control.isConnected && !control.closest('[aria-modal="true"]');
    if (taken.has(control)) {
      if (!covered) give(control);
    } else if (covered && isTabStop(control)) {
      taken.set(control, control.getAttribute('tabindex'));
      control.tabIndex = -1;
    }
  };

  const underCover = (rect: Box & { width: number; height: number }) =>
    rect.width > 0 && rect.height > 0 && overlaps(rect, box);

  // Without an intersection observer (a test document) places are read only as controls change.
  const makeObserver = () => {
    if (typeof IntersectionObserver !== 'function') return null;
    const margins = [box.top, window.innerWidth - box.right, window.innerHeight - box.bottom, box.left];
    return new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const control = entry.target as HTMLElement;
          if (!watched.has(control)) continue;
          watched.set(control, entry.isIntersecting && underCover(entry.boundingClientRect));
          settle(control);
        }
      },
      // The second threshold tells a control that only touches the cover's edge from one under it.
      { rootMargin: margins.map((margin) => `${-Math.max(0, margin)}px`).join(' '), threshold: [0, 0.001] },
    );
  };
  let places = makeObserver();

  const watch = (control: HTMLElement) => {
    if (watched.has(control) || cover.contains(control)) return;
    watched.set(control, underCover(control.getBoundingClientRect()));
    places?.observe(control);
    settle(control);
  };
  const unwatch = (control: HTMLElement) => {
    if (!watched.delete(control)) return;
    places?.unobserve(control);
    if (taken.has(control)) give(control);
  };

  /** Each control of `root` (itself included), the cover's content left out. */
  const eachControl = (root: Node, visit: (control: HTMLElement) => void) => {
    if (!(root instanceof HTMLElement) || root === cover) return;
    if (root.matches(controlSelector)) visit(root);
    if (root.contains(cover)) {
      for (const child of root.children) eachControl(child, visit);
    } else {
      for (const control of root.querySelectorAll<HTMLElement>(controlSelector)) visit(control);
    }
  };

  const mutations = new MutationObserver((records) => {
    for (const record of records) {
      const target = record.target;
      if (cover.contains(target)) continue;
      if (record.type === 'attributes') {
        if (target instanceof HTMLElement && target.getAttribute('aria-modal') !== null) {
          eachControl(target, settle);
        } else if (target instanceof HTMLElement && target.matches(controlSelector)) {
          if (!watched.has(target)) watch(target);
          else {
            if (!places) watched.set(target, underCover(target.getBoundingClientRect()));
            settle(target);
          }
        }
        continue;
      }
      for (const node of record.removedNodes) if (!node.isConnected) eachControl(node, unwatch);
      for (const node of record.addedNodes) if (node.isConnected) eachControl(node, watch);
    }
  });
  mutations.observe(scope, { childList: true, subtree: true, attributes: true, attributeFilter: watchedAttributes });

  // The cover's box moves with the window's size and its own: the observer's root follows it.
  const rootKey = () => [box.left, box.top, box.right, box.bottom, window.innerWidth, window.innerHeight].join();
  let placed = rootKey();
  const coverMoved = () => {
    box = restingBox(cover);
    if (rootKey() === placed) return;
    placed = rootKey();
    places?.disconnect();
    places = makeObserver();
    for (const control of watched.keys()) places?.observe(control);
  };
  const coverSize = typeof ResizeObserver === 'function' ? new ResizeObserver(coverMoved) : null;
  coverSize?.observe(cover);
  window.addEventListener('resize', coverMoved);

  eachControl(scope, watch);

  return () => {
    mutations.disconnect();
    places?.disconnect();
    coverSize?.disconnect();
    window.removeEventListener('resize', coverMoved);
    watched.clear();
    for (const control of [...taken.keys()]) give(control);
  };
}
