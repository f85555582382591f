import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import { launchApp, saveScreenshot, waitFor, type RunningApp } from './harness/app';
import { findWindow, windowGeometry, windowIcon, windowName, windowProperties } from './harness/x11';

const productName = 'Lumetra E-Book Reader';
let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  app = undefined;
});

describe('start-up', () => {
  it('opens window "main" titled with the product name, 600 by 800, no smaller than 600 by 600', async () => {
    app = await launchApp();
    const id = findWindow(productName);
    expect(windowName(id)).toBe(productName);
    expect(windowGeometry(id)).toEqual({ width: 600, height: 800 });
    const props = windowProperties(id);
    expect(props).toMatch(/program specified minimum size: 600 by 600/);
    const icon = windowIcon(id);
    expect([icon.width, icon.height, icon.pixels.length]).toEqual([256, 256, 256 * 256]);
    expect(icon.pixels.some((argb) => argb >>> 24 === 0xff)).toBe(true);
    expect(await app.driver.title()).toBe(productName);
    expect(await app.driver.url()).toBe('app://localhost/index.html');
    await waitFor(async () => app!.driver.execute<boolean>("return document.documentElement.hasAttribute('data-theme')"), 10000, 'theme');
    // After the first frame the toolbar is fixed, where the first frame drew it: the window's top, across its width.
    await waitFor(async () => app!.driver.execute<boolean>("return document.documentElement.dataset.bars === 'fixed'"), 10000, 'fixed bars');
    const toolbar = await app.driver.execute<{ position: string; top: number; left: number; width: number }>(`
      const bar = document.querySelector('.toolbar');
      const box = bar.getBoundingClientRect();
      return { position: getComputedStyle(bar).position, top: box.top, left: box.left, width: box.width };`);
    expect(toolbar).toEqual({ position: 'fixed', top: 0, left: 0, width: await app.driver.execute<number>('return innerWidth') });
    saveScreenshot('startup', await app.driver.screenshot());
  });

  it('serves the skeleton: lang "en", no theme attribute, the icon link and the module script', async () => {
    app = await launchApp();
    const skeleton = await app.driver.executeAsync<Record<string, unknown>>(`
      const done = arguments[arguments.length - 1];
      fetch('/index.html').then(r => r.text()).then(text => {
        const doc = new DOMParser().parseFromString(text, 'text/html');
        const html = doc.documentElement;
        const icon = doc.querySelector('link[rel="icon"]');
        const script = doc.querySelector('script[type="module"]');
        const style = doc.querySelector('link[rel="stylesheet"]');
        done({
          lang: html.getAttribute('lang'),
          theme: html.getAttribute('data-theme'),
          charset: doc.querySelector('meta[charset]')?.getAttribute('charset'),
          iconType: icon?.getAttribute('type'),
          iconHref: icon?.getAttribute('href'),
          viewport: doc.querySelector('meta[name="viewport"]')?.getAttribute('content'),
          title: doc.title,
          script: script?.getAttribute('src'),
          scriptCrossorigin: script?.hasAttribute('crossorigin'),
          style: style?.getAttribute('href'),
          styleCrossorigin: style?.hasAttribute('crossorigin'),
          root: doc.body.innerHTML.includes('<div id="root"></div>'),
        });
      });
    `);
    expect(skeleton).toMatchObject({
      lang: 'en',
      theme: null,
      charset: 'UTF-8',
      iconType: 'image/png',
      iconHref: '/icon.png',
      viewport: 'width=device-width, initial-scale=1.0',
      title: productName,
      scriptCrossorigin: true,
      styleCrossorigin: true,
      root: true,
    });
    expect(skeleton.script).toMatch(/^\/assets\/index-[\w-]{8}\.js$/);
    expect(skeleton.style).toMatch(/^\/assets\/index-[\w-]{8}\.css$/);
  });

  it('answers every asset and the odd paths with the right content type and only our headers', async () => {
    app = await launchApp();
    const names = await app.driver.execute<{ script: string; style: string }>(`
      return { script: document.querySelector('script[type="module"]').getAttribute('src'),
               style: document.querySelector('link[rel="stylesheet"]').getAttribute('href') };`);
    const cases: [string, string, 'index' | 'other'][] = [
      ['/', 'text/html', 'index'],
      ['', 'text/html', 'index'],
      ['/index.html?x=1#top', 'text/html', 'index'],
      ['/index', 'text/html', 'index'],
      ['/assets/', 'text/html', 'index'],
      ['/missing.js', 'text/html', 'index'],
      ['/ICON.PNG', 'text/html', 'index'],
      ['/icon.png', 'image/png', 'other'],
      [names.script, 'text/javascript', 'other'],
      [names.script.replace('/assets/', '/assets%2F'), 'text/javascript', 'other'],
      [names.style, 'text/css', 'other'],
    ];
    const results = await app.driver.executeAsync<{ path: string; status: number; type: string; headers: string[]; isIndex: boolean }[]>(
      `
      const [paths, done] = [arguments[0], arguments[arguments.length - 1]];
      Promise.all(paths.map(async (path) => {
        const r = await fetch('app://localhost' + path);
        const text = await r.text();
        return { path, status: r.status, type: r.headers.get('content-type'),
                 headers: [...r.headers.keys()].sort(), isIndex: text.startsWith('<!doctype html>') };
      })).then(done, (e) => done(String(e)));
    `,
      [cases.map(([path]) => path)],
    );
    for (const [i, [path, type, kind]] of cases.entries()) {
      expect(results[i], path).toMatchObject({ path, status: 200, type, isIndex: kind === 'index' });
      // WebKit adds no header of its own to a custom-scheme answer; the page also carries its policy.
      const ours = ['access-control-allow-origin', ...(kind === 'index' ? ['content-security-policy'] : []), 'content-type'];
      expect(results[i].headers, path).toEqual(ours);
    }
  });

  it('refuses to leave the app origin: links, location changes and new windows stay on the page', async () => {
    // A real page elsewhere that would load if the navigation were let through.
    const server = createServer((_, res) => res.end('<title>elsewhere</title>'));
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    const elsewhere = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
    try {
      app = await launchApp();
      for (const script of [
        `location.href = arguments[0];`,
        `const a = document.createElement('a'); a.href = arguments[0]; document.body.appendChild(a); a.click();`,
        `window.open(arguments[0]);`,
        `location.href = 'file:///etc/hostname';`,
      ]) {
        await app.driver.execute(script, [elsewhere]);
        await new Promise((r) => setTimeout(r, 700));
        expect(await app.driver.url(), script).toBe('app://localhost/index.html');
      }
      expect(await app.driver.execute<boolean>("return !!document.querySelector('.app-layout')")).toBe(true);
    } finally {
      server.close();
    }
  });

  it('ends with exit code 0 when the window is closed', async () => {
    app = await launchApp();
    await app.driver.closeWindow().catch(() => undefined);
    expect(await app.exitCode()).toBe(0);
  });
});
