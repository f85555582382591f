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
