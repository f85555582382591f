// A host request the page does not wait on, or whose failure ends one user
// action: the page keeps its own state, and the failure goes to the console.
export function logFailure(error: unknown): void {
  console.error('Host request failed:', error);
}
