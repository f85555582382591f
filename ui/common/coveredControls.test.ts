// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keepCoveredOutOfTabOrder } from './coveredControls';
import { focusableWithin } from './focusable';

type Rect = { left: number; top: number; width: number; height: number };

function place(element: HTMLElement, rect: Rect) {
  element.getBoundingClientRect = () =>
    ({
      ...rect,
      x: rect.left,
      y: rect.top,
      right: rect.left + rect.width,
      bottom: rect.top + rect.height,
      toJSON() {},
    }) as DOMRect;
}

// A sidebar 250 px wide over a 600 px page, with a navigation bar along the bottom.
function page() {
  document.body.innerHTML = `
    <div id="layout">
      <aside id="cover"><button id="inside">Close</button></aside>
      <main>
        <button id="toggle" tabindex="-1">☰</button>
        <button id="prev">◀ Prev</button><button id="next">Next ▶</button>
        <button id="edge" tabindex="0">edge</button>
        <div aria-modal="true"><button id="dialog">Save</button></div>
      </main>
    </div>`;
  const get = (id: string) => document.getElementById(id)!;
  const cover = get('cover');
  Object.defineProperties(cover, {
    offsetParent: { get: () => get('layout') },
    offsetLeft: { get: () => 0 },
    offsetTop: { get: () => 0 },
    offsetWidth: { get: () => 250 },
    offsetHeight: { get: () => 800 },
  });
  // Mid-slide: the drawn box is still partly off screen; the resting one counts.
  place(cover, { left: -200, top: 0, width: 250, height: 800 });
  place(get('layout'), { left: 0, top: 0, width: 600, height: 800 });
  place(get('inside'), { left: 200, top: 10, width: 40, height: 30 });
  place(get('toggle'), { left: 0, top: 10, width: 40, height: 30 });
  place(get('prev'), { left: 114, top: 760, width: 80, height: 30 });
  place(get('next'), { left: 406, top: 760, width: 80, height: 30 });
  place(get('edge'), { left: 249, top: 100, width: 20, height: 20 });
  place(get('dialog'), { left: 100, top: 400, width: 80, height: 30 });
  return { cover, scope: get('layout'), get };
}

const tabStops = () => focusableWithin(document.body).map((element) => element.id);

// jsdom lays nothing out: this observer compares the mocked boxes with its root (the viewport
// inset by the root margin) when `layOut` runs, as the engine does after a layout.
const observers = new Set<FakeIntersections>();
class FakeIntersections {
  private seen = new Map<Element, boolean | undefined>();
  private inset: number[];
  constructor(
    private callback: IntersectionObserverCallback,
    options: IntersectionObserverInit = {},
  ) {
    this.inset = (options.rootMargin ?? '0px').split(' ').map((margin) => -parseFloat(margin));
    observers.add(this);
  }
  observe(element: Element) {
    if (!this.seen.has(element)) this.seen.set(element, undefined);
  }
  unobserve(element: Element) {
    this.seen.delete(element);
  }
  disconnect() {
    this.seen.clear();
    observers.delete(this);
  }
  layOut() {
    const [top, right, bottom, left] = this.inset;
    const root = { left, top, right: window.innerWidth - right, bottom: window.innerHeight - bottom };
    const entries = [];
    for (const [target, before] of this.seen) {
      const box = target.getBoundingClientRect();
      // A box of no size is an element not shown, which intersects nothing.
      const now =
        box.width > 0 &&
        box.left <= root.right &&
        root.left <= box.right &&
        box.top <= root.bottom &&
        root.top <= box.bottom;
      if (now === before) continue;
      this.seen.set(target, now);
      entries.push({ target, isIntersecting: now, boundingClientRect: box } as unknown as IntersectionObserverEntry);
    }
    if (entries.length > 0) this.callback(entries, this as unknown as IntersectionObserver);
  }
}
const layOut = async () => {
  await new Promise((resolve) => requestAnimationFrame(resolve)); // mutation records and frames first
  for (const observer of [...observers]) observer.layOut();
};

beforeEach(() => {
  vi.stubGlobal('IntersectionObserver', FakeIntersections);
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      disconnect() {}
    },
  );
});

afterEach(() => {
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('keepCoveredOutOfTabOrder', () => {
  it('takes the covered controls out of the Tab order and gives each its own index back', () => {
    const { cover, scope, get } = page();
    expect(tabStops()).toEqual(['inside', 'prev', 'next', 'edge', 'dialog']);
    const stop = keepCoveredOutOfTabOrder(cover, scope);
    expect(tabStops()).toEqual(['inside', 'next', 'dialog']);
    stop();
    expect(tabStops()).toEqual(['inside', 'prev', 'next', 'edge', 'dialog']);
    expect(get('prev').hasAttribute('tabindex')).toBe(false);
    expect(get('edge').getAttribute('tabindex')).toBe('0');
    expect(get('toggle').getAttribute('tabindex')).toBe('-1');
  });

  it('follows controls that come later, become enabled or shown, and move under the cover or out', async () => {
    const { cover, scope, get } = page();
    get('next').insertAdjacentHTML(
      'afterend',
      '<button id="shown" hidden>Shown</button><button id="moving">Moving</button>',
    );
    place(get('shown'), { left: 0, top: 0, width: 0, height: 0 });
    place(get('moving'), { left: 400, top: 300, width: 50, height: 30 });
    get('prev').setAttribute('disabled', '');
    const stop = keepCoveredOutOfTabOrder(cover, scope);
    await layOut();
    // jsdom's Tab order keeps a hidden button; it has no box, so it is under nothing yet.
    expect(tabStops()).toEqual(['inside', 'next', 'shown', 'moving', 'dialog']);

    // Nothing comes or goes: a control is enabled, one shown, one moves under, one out.
    get('prev').removeAttribute('disabled');
    get('shown').hidden = false;
    place(get('shown'), { left: 20, top: 200, width: 50, height: 30 });
    place(get('moving'), { left: 100, top: 300, width: 50, height: 30 });
    place(get('edge'), { left: 300, top: 100, width: 20, height: 20 });
    await layOut();
    expect(tabStops()).toEqual(['inside', 'next', 'edge', 'dialog']);

    const late = document.createElement('button');
    late.id = 'late';
    place(late, { left: 10, top: 500, width: 50, height: 30 });
    get('next').after(late);
    await layOut();
    expect(tabStops()).toEqual(['inside', 'next', 'edge', 'dialog']);
    stop();
    expect(tabStops()).toEqual(['inside', 'prev', 'next', 'late', 'shown', 'moving', 'edge', 'dialog']);
  });

  it('never walks the content of the cover, however long it grows', async () => {
    const { cover, scope } = page();
    const list = document.createElement('ul');
    cover.append(list);
    const stop = keepCoveredOutOfTabOrder(cover, scope);
    const looked = new Set<Element>();
    for (const method of ['querySelectorAll', 'matches', 'getBoundingClientRect'] as const) {
      const original = Element.prototype[method] as (...args: never[]) => unknown;
      vi.spyOn(Element.prototype, method).mockImplementation(function (this: Element, ...args: never[]) {
        looked.add(this);
        return original.apply(this, args);
      } as never);
    }
    const tabIndex = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'tabIndex')!;
    vi.spyOn(HTMLElement.prototype, 'tabIndex', 'get').mockImplementation(function (this: HTMLElement) {
      looked.add(this);
      return tabIndex.get!.call(this) as number;
    });
    for (let i = 0; i < 1000; i++)
      list.insertAdjacentHTML('beforeend', `<li><button tabindex="0">Chapter ${i}</button></li>`);
    list.firstElementChild!.setAttribute('tabindex', '0');
    await layOut();
    expect([...looked].filter((element) => cover.contains(element))).toEqual([]);
    expect(list.querySelectorAll('[tabindex="-1"]')).toHaveLength(0);
    stop();
  });
});
