import { defineConfig } from 'vitest/config';

// Runs the EPUB percentage benchmark (not a test: it prints one line).
export default defineConfig({
  test: {
    include: ['bench/epub/percentage.bench-run.ts'],
    environment: 'node',
    testTimeout: 1_200_000,
    hookTimeout: 60_000,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
  },
});
