import { defineConfig } from 'vitest/config';

// Runs the chapter-list benchmark (not a test: it prints one line).
export default defineConfig({
  test: {
    include: ['bench/toc/bigToc.bench-run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 60_000,
    globalSetup: ['tests/e2e/harness/xvfb.ts'],
  },
});
