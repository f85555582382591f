// Looking at and clicking the page's own elements through WebDriver.
import { waitFor } from './app';
import type { WebDriver } from './webdriver';

/**
 * Clicks the first element that matches, once there is one and nothing is moving
 * (a sliding sidebar would take the click): WebDriver's real pointer click.
 */
export async function clickOn(driver: WebDriver, selector: string, timeoutMs = 10000): Promise<void> {
  await settled(driver);
  let element = '';
  await waitFor(
    async () => {
      element = await driver.findElement(selector);
      return true;
    },
    timeoutMs,
    selector,
  );
  await driver.click(element);
}

/** The text content of the first match, or null when nothing matches. */
export function textOf(driver: WebDriver, selector: string): Promise<string | null> {
  return driver.execute<string | null>('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
}

export async function waitForText(driver: WebDriver, selector: string, text: string, timeoutMs = 15000): Promise<void> {
  let seen: string | null = null;
  await waitFor(async () => (seen = await textOf(driver, selector)) === text, timeoutMs, `${selector} to read "${text}"`).catch(
    (error: Error) => {
      throw new Error(`${error.message} (it reads ${JSON.stringify(seen)})`);
    },
  );
}

/** Waits until `script` (a function body returning JSON) returns `expected`. */
export async function waitForValue<T>(driver: WebDriver, script: string, expected: T, what: string, timeoutMs = 15000): Promise<void> {
  let seen: unknown;
  await waitFor(
    async () => JSON.stringify((seen = await driver.execute<T>(script))) === JSON.stringify(expected),
    timeoutMs,
    what,
  ).catch((error: Error) => {
    throw new Error(`${error.message}: wanted ${JSON.stringify(expected)}, saw ${JSON.stringify(seen)}`);
  });
}

/** Waits until no transition or animation of the page is running (endless ones aside). */
export function settled(driver: WebDriver): Promise<void> {
  return waitFor(
    async () =>
      driver.execute<boolean>(
        "return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity)",
      ),
    10000,
    'animations to end',
  );
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The element's box in CSS pixels, with the viewport's size. */
export function boxOf(driver: WebDriver, selector: string): Promise<Box & { viewportWidth: number }> {
  return driver.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, viewportWidth: window.innerWidth };`,
    [selector],
  );
}

/** A screenshot of a frame drawn after every change so far (a plain one may show an older frame). */
export async function freshScreenshot(driver: WebDriver): Promise<Buffer> {
  await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))');
  return driver.screenshot();
}
