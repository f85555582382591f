const focusableSelector = [
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'a[href]',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The controls inside `root` that Tab reaches, in document order. */
export function focusableWithin(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)].filter((element) => element.tabIndex >= 0);
}

/** Tab reaches `element` (its place on the screen aside). */
export function isTabStop(element: HTMLElement): boolean {
  return element.matches(focusableSelector) && element.tabIndex >= 0;
}

/** Enter or Space runs `action`, as on a button; for elements that carry the button role. */
export function activateOnKey(action: () => void) {
  return (event: { key: string; preventDefault(): void }) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    action();
  };
}
