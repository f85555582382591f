// The page's import order (eslint.layers.js) on a table of imports it allows and refuses.
import { Linter } from 'eslint';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { layers } from '../../eslint.layers.js';

const linter = new Linter({ cwd: resolve(import.meta.dirname, '../..') });
const config = [{ files: ['**/*.ts', '**/*.tsx'], plugins: { layers }, rules: { 'layers/one-way': 'error' as const } }];

/** The rule's messages for `source` in the file `file` (a repository path). */
function findings(file: string, source: string): string[] {
  return linter.verify(source, config, { filename: resolve(import.meta.dirname, '../..', file) }).map((m) => m.message);
}

describe('the page import order', () => {
  it.each([
    ['ui/app/App.tsx', "import { Sidebar } from '../library/Sidebar';"],
    ['ui/app/BookReader.tsx', "const view = import('../readers/pdf/PdfReader');"],
    ['ui/library/Sidebar.tsx', "import { AppStore } from '../state/appStore';"],
    ['ui/readers/pdf/PdfReader.tsx', "import { loadErrorTitleOf } from '../contract';"],
    ['ui/readers/mobi/MobiReader.tsx', "import { openMobiBook } from '../../mobi/book';"],
    ['ui/state/appStore.ts', "import { store } from '../host/store';"],
    ['ui/mobi/book.ts', "import { fileExtension } from '../common/fileExtension';"],
    ['ui/app/App.test.tsx', "import { memoryHost } from '../testing/memoryHost';\nimport { it } from 'vitest';"],
    ['ui/readers/epub/book/openEpubBook.ts', "import { openBook } from '../epubjs';"],
  ])('allows %s: %s', (file, source) => {
    expect(findings(file, source)).toEqual([]);
  });

  it.each([
    ['ui/library/Sidebar.tsx', "import { App } from '../app/App';", 'imports run app →'],
    [
      'ui/library/Sidebar.tsx',
      "import { credit } from '../stats/progress';",
      'a feature does not import another feature',
    ],
    ['ui/state/appStore.ts', "export { Sidebar } from '../library/Sidebar';", 'imports run'],
    ['ui/host/store.ts', "import { AppStore } from '../state/appStore';", 'imports run'],
    ['ui/readers/contract.ts', "import { PdfReader } from './pdf/PdfReader';", 'imports run'],
    ['ui/common/focusable.ts', "import { memoryHost } from '../testing/memoryHost';", 'for tests only'],
    ['ui/state/appStore.ts', "import { vi } from 'vitest';", 'test libraries are for tests only'],
    ['ui/state/appStore.ts', "import { cases } from './appStore.test';", 'test files are for tests only'],
    ['ui/extra/thing.ts', "import { store } from '../host/store';", 'is in no layer'],
  ])('refuses %s: %s', (file, source, why) => {
    const found = findings(file, source);
    expect(found).toHaveLength(1);
    expect(found[0]).toContain(why);
  });
});
