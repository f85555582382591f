// Starts one Xvfb display for the whole end-to-end run.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';

let xvfb: ChildProcess | undefined;

export async function setup() {
  const display = `:${90 + Math.floor(Math.random() * 100)}`;
  xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  const lock = `/tmp/.X11-unix/X${display.slice(1)}`;
  for (let i = 0; i < 100 && !existsSync(lock); i++) await new Promise((r) => setTimeout(r, 50));
  if (!existsSync(lock)) throw new Error(`Xvfb did not start on ${display}`);
  process.env.DISPLAY = display;
}

export async function teardown() {
  xvfb?.kill();
}
