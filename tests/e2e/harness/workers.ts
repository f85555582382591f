// How many end-to-end test files run at once: each runs its apps on its own display.
// E2E_WORKERS overrides; by default half the cores, at most four.
import { availableParallelism } from 'node:os';

export const e2eWorkers = Number(process.env.E2E_WORKERS) || Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2)));
