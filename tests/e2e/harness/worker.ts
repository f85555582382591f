// Set-up of each end-to-end test file, in its worker: the worker's own display, and a
// temporary folder (TMPDIR) of its own in which everything a test makes in tmpdir()
// goes, HOME folders and run folders included. What a test made is removed after it,
// also when it fails; what the file's beforeAll made, after the file.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, inject } from 'vitest';

const displays = inject('displays');
const worker = Number(process.env.VITEST_POOL_ID ?? 1);
process.env.DISPLAY = displays[(worker - 1) % displays.length];

const fileTemp = mkdtempSync(join(inject('tempRoot'), `worker-${worker}-`));
process.env.TMPDIR = fileTemp;

// A folder that cannot go yet (an app a test left running) goes with the file's
// folder, or at the latest with the run's: the global teardown removes that.
function remove(dir: string): void {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  } catch (error) {
    console.warn(`could not remove ${dir} yet: ${(error as Error).message}`);
  }
}

let before = new Set<string>();
beforeEach(() => {
  before = new Set(readdirSync(fileTemp));
});
// Registered first, so it runs after the test file's own afterEach has stopped its app.
afterEach(() => {
  for (const name of readdirSync(fileTemp)) if (!before.has(name)) remove(join(fileTemp, name));
});
afterAll(() => remove(fileTemp));
