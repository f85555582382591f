import { defineConfig } from 'vitest/config';
import { e2eWorkers } from './harness/workers';

// End-to-end tests of the real executable under Xvfb, driven by WebKitWebDriver;
// files run in parallel, each worker on its own display.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    maxWorkers: e2eWorkers,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
    setupFiles: ['tests/e2e/harness/worker.ts'],
  },
});
