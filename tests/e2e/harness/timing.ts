// How long the page takes to reach something, and how slowly it answers meanwhile.

/** Polls `check` until it gives true or time runs out; gives the time taken (null when it ran out) and the slowest answer. */
export async function timedUntil(check: () => Promise<boolean>, timeoutMs: number): Promise<{ ms: number | null; slowestMs: number }> {
  const start = Date.now();
  let slowestMs = 0;
  while (Date.now() - start < timeoutMs) {
    const asked = Date.now();
    const done = await check();
    slowestMs = Math.max(slowestMs, Date.now() - asked);
    if (done) return { ms: Date.now() - start, slowestMs };
    await new Promise((r) => setTimeout(r, 100));
  }
  return { ms: null, slowestMs };
}
