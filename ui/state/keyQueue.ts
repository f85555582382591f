// Runs read-modify-writes of store keys one after another per key, in call
// order. A task holds all of its keys from its start until it settles; a
// failed task releases them like a finished one.

const tails = new Map<string, Promise<void>>();

export function runExclusive<T>(keys: readonly string[], task: () => Promise<T>): Promise<T> {
  const before = keys.flatMap((key) => tails.get(key) ?? []);
  const result = Promise.all(before).then(task);
  const settled = result.then(
    () => undefined,
    () => undefined,
  );
  for (const key of keys) tails.set(key, settled);
  void settled.then(() => {
    for (const key of keys) if (tails.get(key) === settled) tails.delete(key);
  });
  return result;
}
