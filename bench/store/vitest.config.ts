import { defineConfig } from 'vitest/config';

// Runs the store benchmark (not a test: it prints one line per row).
export default defineConfig({
  test: {
    include: ['bench/store/store.bench-run.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 60_000,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
  },
});
