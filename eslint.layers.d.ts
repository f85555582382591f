// The types of eslint.layers.js, for the test that runs its rule.
import type { ESLint } from 'eslint';

export const layers: ESLint.Plugin;
