// @vitest-environment jsdom
// jsdom lays nothing out: the tests play the intersection observer (which sections are near the
// view, and at what height) and set the offsets and heights the engine would give.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sectionClass } from './bookMarkup';
import { SectionWindow } from './sectionWindow';

let report: (entries: { target: Element; isIntersecting: boolean; height: number }[]) => void;
let resized: ResizeObserverCallback;
let frames: (() => void)[];
const offsets = new Map<Element, number>();
const heights = new Map<Element, number>();
const offsetTop = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetTop')!;

beforeEach(() => {
  frames = [];
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      constructor(callback: IntersectionObserverCallback) {
        report = (entries) =>
          callback(
            entries.map(({ target, isIntersecting, height }) => ({
              target,
              isIntersecting,
              boundingClientRect: { height },
            })) as unknown as IntersectionObserverEntry[],
            this as unknown as IntersectionObserver,
          );
      }
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: ResizeObserverCallback) {
        resized = callback;
      }
      observe() {}
      disconnect() {}
    },
  );
  vi.stubGlobal('requestAnimationFrame', (run: () => void) => frames.push(run));
  Object.defineProperty(HTMLElement.prototype, 'offsetTop', {
    configurable: true,
    get(this: HTMLElement) {
      return offsets.get(this) ?? 0;
    },
  });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    return { height: heights.get(this) ?? 0 } as DOMRect;
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  Object.defineProperty(HTMLElement.prototype, 'offsetTop', offsetTop);
  offsets.clear();
  heights.clear();
  document.body.replaceChildren();
});

/** A book of sections (anchor, then section) in a shadow root, watched by a window. */
function book(markups: string[]) {
  const container = document.createElement('div');
  const host = document.createElement('div');
  container.append(host);
  document.body.append(container);
  const root = host.attachShadow({ mode: 'open' });
  const fraction = { current: 0.25 };
  const window = new SectionWindow(root, host, container, fraction);
  const sections = markups.map((markup, k) => {
    const anchor = document.createElement('div');
    anchor.id = `chapter-${k}`;
    const section = document.createElement('div');
    section.className = sectionClass;
    section.innerHTML = markup;
    root.append(anchor, section);
    return section;
  });
  return { container, host, root, sections, window, fraction };
}

async function nextFrame(): Promise<void> {
  for (const run of frames.splice(0)) run();
  await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('SectionWindow', () => {
  it('takes sections away from the view out of the document at the exact height they had, and brings them back as they near it', () => {
    const { sections, window } = book(['<p>One</p><p>more</p>', '<p>Two</p>', '<p>Three</p>']);
    report([
      { target: sections[0], isIntersecting: true, height: 500 },
      { target: sections[1], isIntersecting: false, height: 1234.5625 },
      { target: sections[2], isIntersecting: false, height: 0 },
    ]);
    expect(sections[0].innerHTML).toBe('<p>One</p><p>more</p>');
    expect(sections[1].childNodes).toHaveLength(0);
    expect(sections[1].style.getPropertyValue('height')).toBe('1234.5625px');
    expect(sections[1].style.getPropertyPriority('height')).toBe('important');
    expect(sections[1].style.getPropertyValue('box-sizing')).toBe('border-box');
    expect(window.isKept(sections[1])).toBe(true);
    // Nothing to gain from a section of no height.
    expect(sections[2].innerHTML).toBe('<p>Three</p>');

    report([
      { target: sections[1], isIntersecting: true, height: 1234.5625 },
      { target: sections[0], isIntersecting: false, height: 500 },
    ]);
    expect(sections[1].innerHTML).toBe('<p>Two</p>');
    expect(sections[1].hasAttribute('style')).toBe(false);
    expect(sections[0].childNodes).toHaveLength(0);
    expect(sections[0].style.getPropertyValue('height')).toBe('500px');
  });

  it('keeps sections whose style sheets or media must stay, and lets one with loading images go once they are done', () => {
    const { sections, window } = book([
      '<style>p { color: red }</style><p>Styled</p>',
      '<p><video></video></p>',
      '<p><img src="blob:one"></p>',
    ]);
    const image = sections[2].querySelector('img')!;
    let complete = false;
    Object.defineProperty(image, 'complete', { get: () => complete });
    report(sections.map((target) => ({ target, isIntersecting: false, height: 300 })));
    expect(sections.map((section) => window.isKept(section))).toEqual([false, false, false]);

    complete = true;
    heights.set(sections[2], 420);
    image.dispatchEvent(new Event('load'));
    expect(window.isKept(sections[2])).toBe(true);
    expect(sections[2].style.getPropertyValue('height')).toBe('420px');
  });

  it('gives the book\u2019s own anchors inside a section away from the view at the offsets they had', () => {
    const { host, sections, window } = book(['<p>One</p>', '<h2 id="chapter-own">Own</h2><p>Two</p>']);
    const own = sections[1].querySelector('h2')!;
    offsets.set(host, 72);
    offsets.set(sections[0], 0);
    offsets.set(sections[1], 900);
    offsets.set(own, 40);
    vi.spyOn(HTMLElement.prototype, 'offsetParent', 'get').mockImplementation(function (this: HTMLElement) {
      return this === own ? sections[1] : host;
    });
    const before = window.anchorTops();
    report([{ target: sections[1], isIntersecting: false, height: 800 }]);
    expect(own.isConnected).toBe(false);
    expect(window.anchorTops()).toEqual(before);
    expect(before.find((anchor) => anchor.id === 'chapter-own')?.top).toBe(72 + 900 + 40);
  });

  it('lays the kept sections out again when the column changes, keeping each new height and the place', async () => {
    const { container, host, sections, window, fraction } = book(['<p>One</p>', '<p>Two</p>', '<p>Three</p>']);
    Object.defineProperty(container, 'scrollHeight', { configurable: true, get: () => 3000 });
    Object.defineProperty(container, 'clientHeight', { configurable: true, get: () => 600 });
    report([
      { target: sections[0], isIntersecting: true, height: 500 },
      { target: sections[1], isIntersecting: false, height: 600 },
      { target: sections[2], isIntersecting: false, height: 700 },
    ]);
    host.style.fontSize = '1.5rem';
    await Promise.resolve(); // the style mutation's report
    expect(sections[1].innerHTML).toBe('<p>Two</p>');
    expect(sections[2].innerHTML).toBe('<p>Three</p>');
    heights.set(sections[1], 900);
    heights.set(sections[2], 1050);
    // A scroll against the range of the step reports another fraction; the place stays the one before.
    fraction.current = 0.1;
    await nextFrame();
    expect(sections[1].style.getPropertyValue('height')).toBe('900px');
    expect(sections[2].style.getPropertyValue('height')).toBe('1050px');
    expect(window.isKept(sections[0])).toBe(false);
    expect(container.scrollTop).toBe(0.25 * 2400);
    expect(fraction.current).toBe(0.25);

    // The column's first width is where it starts; a new width is a change.
    resized([{ contentRect: { width: 640 } }] as unknown as ResizeObserverEntry[], {} as ResizeObserver);
    expect(window.isKept(sections[1])).toBe(true);
    resized([{ contentRect: { width: 500 } }] as unknown as ResizeObserverEntry[], {} as ResizeObserver);
    expect(window.isKept(sections[1])).toBe(false);
  });

  it('lets the content of a section away from the view go when the book can make it again, and holds its height until its images are in', () => {
    const { sections, window } = book(['<p>One</p>', '<p>Two</p>']);
    const remake = vi.fn((id: string) => {
      const made = document.createDocumentFragment();
      made.append(
        Object.assign(document.createElement('p'), { textContent: `Made ${id}` }),
        document.createElement('img'),
      );
      return made;
    });
    window.remakeWith(remake);
    const gone = sections[1].firstChild!;
    report([{ target: sections[1], isIntersecting: false, height: 640 }]);
    expect(window.isKept(sections[1])).toBe(true);
    expect(gone.isConnected).toBe(false);
    expect(remake).not.toHaveBeenCalled();

    let complete = false;
    vi.spyOn(HTMLImageElement.prototype, 'complete', 'get').mockImplementation(() => complete);
    report([{ target: sections[1], isIntersecting: true, height: 640 }]);
    expect(remake).toHaveBeenCalledWith('1');
    expect(sections[1].textContent).toBe('Made 1');
    expect(sections[1].style.getPropertyValue('height')).toBe('640px');
    complete = true;
    sections[1].querySelector('img')!.dispatchEvent(new Event('load'));
    expect(sections[1].hasAttribute('style')).toBe(false);
  });

  it('forgets the sections of a book that another replaces', () => {
    const { root, sections, window } = book(['<p>One</p>']);
    report([{ target: sections[0], isIntersecting: false, height: 100 }]);
    root.replaceChildren();
    return Promise.resolve().then(() => expect(window.isKept(sections[0])).toBe(false));
  });
});
