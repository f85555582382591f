import { defineConfig } from 'vitest/config';

// Runs the book-switching benchmark (not a test: it prints one line per round).
export default defineConfig({
  test: {
    include: ['bench/switch/switching.bench-run.ts'],
    environment: 'node',
    testTimeout: 1_800_000,
    hookTimeout: 60_000,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
  },
});
