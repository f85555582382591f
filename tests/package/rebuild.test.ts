// `make run`'s build step (make reader) with nothing changed rebuilds no page and relinks
// nothing: the files it would write keep their times. Its page step is due when any input is
// newer than the page build, which make's dry run shows without building.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildDir, distDir, make } from './harness';

// Every file under `dir` with its modification time.
function times(dir: string): Map<string, number> {
  const out = new Map<string, number>();
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) {
      const path = join(entry.parentPath, entry.name);
      out.set(path, statSync(path).mtimeMs);
    }
  }
  return out;
}

// What the build step writes: the page, the embedded table, the executable and its extension.
function outputs(): Map<string, number> {
  const files = new Map([...times(distDir), ...times(join(buildDir, 'web-extensions'))]);
  for (const path of [join(buildDir, 'lumetra-e-book-reader'), join(buildDir, 'generated/embedded_assets.cpp')]) {
    files.set(path, statSync(path).mtimeMs);
  }
  return files;
}

describe("make run's build step", () => {
  it('with nothing changed, writes none of its outputs and runs no page step', () => {
    make('reader');
    const before = outputs();
    expect(before.size).toBeGreaterThan(100);
    const output = make('reader');
    expect(outputs()).toEqual(before);
    expect(output).not.toMatch(/page:|cmake configure/);
  });

  it.each(['ui/main.tsx', 'ui/readers', 'index.html', 'public/icon.png', 'package-lock.json', 'vite.config.ts', 'tsconfig.json'])(
    'runs the page step when %s is newer than the page build',
    (input) => {
      expect(make('-n', 'reader')).not.toContain('vite build');
      expect(make('-n', '-W', input, 'reader')).toContain('vite build');
    },
  );
});
