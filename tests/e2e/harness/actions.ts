// W3C input actions (POST /actions): keys, pointer moves and the wheel, as a user makes them.
import type { WebDriver } from './webdriver';

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

/** WebDriver's code points for the keys the readers use. */
export const keys = {
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
} as const;

export type KeyName = keyof typeof keys;

export async function performActions(driver: WebDriver, actions: object[]): Promise<void> {
  await driver.command('POST', '/actions', { actions });
  await driver.command('DELETE', '/actions');
}

/** Presses and releases one key, delivered to the element that has the focus. */
export function pressKey(driver: WebDriver, key: KeyName): Promise<void> {
  return performActions(driver, [
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: keys[key] },
        { type: 'keyUp', value: keys[key] },
      ],
    },
  ]);
}

/** Moves the mouse to the point (x, y) relative to the element's centre. */
export function moveMouse(driver: WebDriver, element: string, x = 0, y = 0): Promise<void> {
  return performActions(driver, [
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: { [elementKey]: element }, x, y }],
    },
  ]);
}

/** Moves the mouse to the viewport point (x, y) and clicks there. */
export function clickAt(driver: WebDriver, x: number, y: number): Promise<void> {
  return performActions(driver, [
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
}

/**
 * Turns the wheel over the element's centre (offset by x, y) by one or more notches of
 * `deltaY`, with `pauseMs` between them.
 */
export function wheel(driver: WebDriver, element: string, deltaY: number, notches = 1, pauseMs = 0, x = 0, y = 0): Promise<void> {
  const scrolls: object[] = [];
  for (let i = 0; i < notches; i++) {
    if (i > 0 && pauseMs > 0) scrolls.push({ type: 'pause', duration: pauseMs });
    scrolls.push({ type: 'scroll', duration: 0, origin: { [elementKey]: element }, x, y, deltaX: 0, deltaY });
  }
  return performActions(driver, [{ type: 'wheel', id: 'wheel', actions: scrolls }]);
}
