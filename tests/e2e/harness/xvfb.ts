// Global set-up of the end-to-end run: one Xvfb display per worker (Xvfb picks free
// display numbers) and one folder under which every worker keeps its temporary folders.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { TestProject } from 'vitest/node';
import { e2eWorkers } from './workers';

declare module 'vitest' {
  export interface ProvidedContext {
    displays: string[];
    tempRoot: string;
  }
}

const servers: ChildProcess[] = [];
let tempRoot = '';

function startXvfb(): Promise<string> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  servers.push(xvfb);
  return new Promise<string>((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    xvfb.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

export async function setup(project: TestProject) {
  tempRoot = mkdtempSync(join(tmpdir(), 'lumetra-e2e-run-'));
  const displays = await Promise.all(Array.from({ length: e2eWorkers }, startXvfb));
  project.provide('displays', displays);
  project.provide('tempRoot', tempRoot);
  process.env.DISPLAY = displays[0];
}

export async function teardown() {
  for (const xvfb of servers) xvfb.kill();
  if (tempRoot) rmSync(tempRoot, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
