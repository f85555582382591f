import { defineConfig } from 'vitest/config';

// End-to-end tests of the real executable under Xvfb, driven by WebKitWebDriver.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
  },
});
