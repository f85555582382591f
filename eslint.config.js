// Lint of the page, its tests and the benches (`make check`). A deliberate exception is
// written at its line with the reason.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import { defineConfig } from 'eslint/config';
import tseslint from 'typescript-eslint';
import { layers } from './eslint.layers.js';

export default defineConfig(
  { ignores: ['dist/', 'build/', 'build-*/', 'node_modules/', '.tools/', 'public/'] },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    rules: {
      // Missing dependencies fail the check, as every other finding of the recommended rules.
      'react-hooks/exhaustive-deps': 'error',
      // As tsc's noUnusedParameters: a parameter named with a leading "_" is kept for its place.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // A destructuring whose other names are reassigned stays one `let`.
      'prefer-const': ['error', { destructuring: 'all' }],
    },
  },
  {
    files: ['ui/**/*.{ts,tsx}'],
    plugins: { layers },
    rules: { 'layers/one-way': 'error' },
  },
);
