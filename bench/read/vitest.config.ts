import { defineConfig } from 'vitest/config';

// Runs the whole-file read benchmark (not a test: it prints one line per size).
export default defineConfig({
  test: {
    include: ['bench/read/read.bench-run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 60_000,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
  },
});
