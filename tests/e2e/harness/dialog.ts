// Drives the host's open-file dialog from outside, as a user would: find the
// "Open Book" window, focus it, open the location entry, type the path, Return.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './app';

const run = promisify(execFile);

const openDialogTitle = 'Open Book';

async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args, { encoding: 'utf8' });
  return stdout.trim();
}

async function visibleWindows(title: string): Promise<string[]> {
  // xdotool exits with 1 when nothing matches.
  const out = await xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => '');
  return out.split('\n').filter(Boolean);
}

/** Waits for the open-file dialog and returns its window id. */
async function waitForOpenDialog(timeoutMs = 15000): Promise<string> {
  let id = '';
  await waitFor(
    async () => {
      [id] = await visibleWindows(openDialogTitle);
      return Boolean(id);
    },
    timeoutMs,
    `the "${openDialogTitle}" window`,
  );
  return id;
}

async function closed(timeoutMs: number): Promise<boolean> {
  return waitFor(async () => (await visibleWindows(openDialogTitle)).length === 0, timeoutMs, 'the dialog to close').then(
    () => true,
    () => false,
  );
}

/** Chooses `path` in the open-file dialog, which the page has already asked for. */
export async function pickInOpenDialog(path: string, timeoutMs = 15000): Promise<void> {
  const id = await waitForOpenDialog(timeoutMs);
  // No window manager runs on the test display, so focus is set directly.
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'ctrl+l');
  await xdotool('type', '--delay', '5', path);
  // The location entry drops a Return that comes while it is still completing the
  // typed name, and nothing outside shows when it is done: press again until the
  // dialog goes, leaving each press a second to take effect.
  const end = Date.now() + timeoutMs;
  await new Promise((r) => setTimeout(r, 300));
  for (;;) {
    await xdotool('windowfocus', '--sync', id).catch(() => undefined);
    if ((await visibleWindows(openDialogTitle)).length === 0) return;
    await xdotool('key', 'Return');
    if (await closed(1000)) return;
    if (Date.now() > end) throw new Error(`the "${openDialogTitle}" dialog did not take ${path}`);
  }
}

/** Cancels the open-file dialog with Escape. */
export async function cancelOpenDialog(timeoutMs = 15000): Promise<void> {
  const id = await waitForOpenDialog(timeoutMs);
  await xdotool('windowfocus', '--sync', id);
  await xdotool('key', 'Escape');
  await waitFor(async () => (await visibleWindows(openDialogTitle)).length === 0, timeoutMs, 'the dialog to close');
}
