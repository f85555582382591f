// Looks at the app's X11 window from outside, as the window system sees it.
import { execFileSync } from 'node:child_process';

export function findWindow(title: string): string {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .filter(Boolean);
  if (ids.length === 0) throw new Error(`no window titled ${title}`);
  return ids[0];
}

export function windowGeometry(id: string): { width: number; height: number } {
  const out = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  const get = (key: string) => Number(out.match(new RegExp(`^${key}=(\\d+)`, 'm'))?.[1]);
  return { width: get('WIDTH'), height: get('HEIGHT') };
}

export function windowName(id: string): string {
  return execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim();
}

export function windowProperties(id: string): string {
  return execFileSync('xprop', ['-id', id], { encoding: 'utf8' });
}

// The window's icon as the window system holds it: width, height and ARGB pixels.
export function windowIcon(id: string): { width: number; height: number; pixels: number[] } {
  const out = execFileSync('xprop', ['-id', id, '-len', '2000000', '-notype', '32c', '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const values = out.slice(out.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  return { width: values[0], height: values[1], pixels: values.slice(2) };
}

/** Resizes the window titled `title` to `width` x `height` as the window system would. */
export function resizeWindow(title: string, width: number, height: number): void {
  execFileSync('xdotool', ['windowsize', findWindow(title), String(width), String(height)]);
}
