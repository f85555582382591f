import { defineConfig } from 'vitest/config';
import e2e from './vitest.config';

// The soak of `make soak`: the e2e harness with its own files, not part of `make test`.
export default defineConfig({ ...e2e, test: { ...e2e.test, include: ['tests/e2e/soak/*.soak.ts'], testTimeout: 0 } });
