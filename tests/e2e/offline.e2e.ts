// Nothing a book does opens a connection outside the app: one book per trick, each shown
// (and its link clicked) in the real window while a loopback server counts every TCP
// connection it accepts; afterwards the same run still opens a good book.
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { trickEpub, type Trick } from '../fixtures/epub/trickBook';
import { performActions } from './harness/actions';
import { saveScreenshot, type RunningApp } from './harness/app';
import { pickInOpenDialog } from './harness/dialog';
import { clickOn, waitForText } from './harness/page';
import { launchWithTitle, openSidebar, sidebarOpen, userWithBook, waitForHeading } from './harness/reader';
import { startRequestCounter, type RequestCounter } from './harness/requestCounter';

const goodBook = { file: resolve(__dirname, '../fixtures/epub/lighthouse.epub'), title: 'The Lighthouse Keeper' };

let app: RunningApp | undefined;
let counter: RequestCounter | undefined;

afterEach(async () => {
  await app?.stop();
  await counter?.close();
  app = counter = undefined;
});

interface TrickRow extends Trick {
  name: string;
  /** A selector in the section that a user clicks. */
  click?: string;
}

// `o` is the counter's origin, `port` its port.
function tricks(o: string, port: number): TrickRow[] {
  const square = '<img id="square" src="square.png" alt="" usemap="#map" width="40" height="40"/>';
  return [
    { name: 'preconnect', head: `<link rel="preconnect" href="${o}/"/><link rel="preconnect" href="http://localhost:${port}/" crossorigin="anonymous"/>` },
    { name: 'dns-prefetch', head: `<link rel="dns-prefetch" href="${o}/"/><link rel="dns-prefetch" href="//localhost:${port}/"/>` },
    { name: 'prefetch and prerender', head: `<link rel="prefetch" href="${o}/prefetch"/><link rel="prerender" href="${o}/prerender"/><link rel="preload" href="${o}/preload.png" as="image"/>` },
    { name: 'link to a new window', body: `<p><a id="go" target="_blank" href="${o}/blank">Away</a></p>`, click: '#go' },
    { name: 'link to the top frame', body: `<p><a id="go" target="_top" href="${o}/top">Away</a></p>`, click: '#go' },
    { name: 'image-map area', body: `<p>${square}</p><map name="map" id="map"><area shape="rect" coords="0,0,40,40" href="${o}/area" alt="away"/></map>`, click: '#square' },
    { name: 'link to localhost', body: `<p><a id="go" href="http://localhost:${port}/local">Away</a></p>`, click: '#go' },
    { name: 'form action', body: `<form action="${o}/form" method="post"><p><input id="go" type="submit" value="Send"/></p></form>`, click: '#go' },
    { name: 'meta refresh', head: `<meta http-equiv="refresh" content="0; url=${o}/refresh"/>` },
    { name: 'CSS url() in a style attribute', body: `<p style="background-image: url('${o}/inline-bg.png')">Styled.</p>` },
    { name: 'SVG image', body: `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><image href="${o}/svg-image.png" width="10" height="10"/></svg>` },
  ];
}

/** Clicks `selector` in the book frame as a pointer would, at the middle of its box. */
async function clickInBook(running: RunningApp, selector: string): Promise<void> {
  const at = await running.driver.execute<{ x: number; y: number } | null>(
    `const frame = [...document.querySelectorAll('.reader-main iframe')].find((f) => f.contentDocument?.querySelector(arguments[0]));
     if (!frame) return null;
     const outer = frame.getBoundingClientRect();
     const box = frame.contentDocument.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(outer.left + box.left + box.width / 2), y: Math.round(outer.top + box.top + box.height / 2) };`,
    [selector],
  );
  expect(at, `${selector} in the book`).not.toBe(null);
  await performActions(running.driver, [
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', ...at! }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
    },
  ]);
}

describe('a book with a trick to reach a server', () => {
  // The counter's port is only known once it listens: each row takes its trick by name.
  const names = tricks('http://127.0.0.1:1', 1).map(({ name }) => name);

  it.each(names)('%s: opens no connection, and the app opens a good book afterwards', async (name) => {
    counter = await startRequestCounter();
    const trick = tricks(counter.origin, counter.port).find((row) => row.name === name)!;
    const title = `Trick ${name}`;
    const book = userWithBook('trick.epub', trickEpub(title, trick));
    app = await launchWithTitle(book.user, title);
    await waitForHeading(app, title);
    if (trick.click) await clickInBook(app, trick.click);
    // Give preconnects, refreshes and navigations time to happen.
    await new Promise((r) => setTimeout(r, 2000));
    saveScreenshot(`offline-${name.replace(/\W+/g, '-')}`, await app.driver.screenshot());
    expect(await app.driver.url()).toBe('app://localhost/index.html');
    expect({ connections: counter.connections(), requests: counter.count() }, name).toEqual({ connections: 0, requests: 0 });

    if (!(await sidebarOpen(app))) await openSidebar(app);
    await clickOn(app.driver, '.sidebar-tab:first-child');
    await clickOn(app.driver, '.open-btn');
    await pickInOpenDialog(goodBook.file);
    await waitForText(app.driver, '.toolbar-title', goodBook.title);
    expect(counter.connections(), name).toBe(0);
  });
});
