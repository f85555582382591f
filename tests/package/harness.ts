// What the package tests share: the repository, the build folder, make without the calling
// make's job server, and whether a tool is installed.
import { execFileSync, spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';

export const root = resolve(import.meta.dirname, '../..');
export const buildDir = join(root, process.env.BUILD_DIR ?? 'build');
export const distDir = join(root, 'dist');

/** `make TARGET` (or make's dry run with `-n`) in the repository, on this build folder; its output. */
export function make(...args: string[]): string {
  const env = { ...process.env };
  for (const name of ['MAKEFLAGS', 'MFLAGS', 'MAKELEVEL', 'MAKEOVERRIDES']) delete env[name];
  return execFileSync('make', ['--no-print-directory', '-C', root, ...args, `BUILD_DIR=${buildDir}`], {
    encoding: 'utf8',
    env,
    stdio: 'pipe',
  });
}

export const installed = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
