import { defineConfig } from 'vitest/config';

// Runs the MOBI open benchmark (not a test: it prints one timing line).
export default defineConfig({
  test: {
    include: ['bench/mobi/open.bench-run.ts'],
    environment: 'node',
    testTimeout: 600_000,
  },
});
