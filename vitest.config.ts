import { defineConfig } from 'vitest/config';

// Page unit and component tests. Files that need a DOM start with
// `// @vitest-environment jsdom`.
export default defineConfig({
  test: {
    include: ['ui/**/*.test.{ts,tsx}', 'tests/lint/**/*.test.ts'],
    environment: 'node',
    testTimeout: 20000,
  },
});
