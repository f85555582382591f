// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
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

afterEach(() => {
  document.body.innerHTML = '';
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

  it('follows controls that come later and a control that moves out from under the cover', async () => {
    const { cover, scope, get } = page();
    const stop = keepCoveredOutOfTabOrder(cover, scope);
    const late = document.createElement('button');
    late.id = 'late';
    place(late, { left: 10, top: 500, width: 50, height: 30 });
    get('next').after(late);
    place(get('prev'), { left: 300, top: 760, width: 80, height: 30 });
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(tabStops()).toEqual(['inside', 'prev', 'next', 'dialog']);
    stop();
  });
});
