import { defineConfig } from 'vitest/config';

// The Debian package, the metainfo and the build steps, checked with Debian's own tools
// (lintian, appstreamcli) and make; files run one at a time, as they share the build folder.
export default defineConfig({
  test: {
    include: ['tests/package/**/*.test.ts'],
    environment: 'node',
    testTimeout: 300000,
    hookTimeout: 300000,
    fileParallelism: false,
  },
});
