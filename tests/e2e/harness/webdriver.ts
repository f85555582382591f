// A minimal W3C WebDriver client for WebKitWebDriver.
class WebDriverError extends Error {}

export class WebDriver {
  constructor(
    private readonly base: string,
    readonly sessionId: string,
  ) {}

  static async createSession(base: string, capabilities: object): Promise<WebDriver> {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new WebDriver(base, (value as { sessionId: string }).sessionId);
  }

  command(method: string, path: string, body?: object): Promise<unknown> {
    return request(this.base, method, `/session/${this.sessionId}${path}`, body);
  }

  title(): Promise<string> {
    return this.command('GET', '/title') as Promise<string>;
  }

  url(): Promise<string> {
    return this.command('GET', '/url') as Promise<string>;
  }

  // Runs an async script: the last argument is the callback that returns its result.
  executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  async screenshot(): Promise<Buffer> {
    const data = (await this.command('GET', '/screenshot')) as string;
    return Buffer.from(data, 'base64');
  }

  closeWindow(): Promise<unknown> {
    return this.command('DELETE', '/window');
  }

  // Elements, found by CSS selector (also the accessible label: [aria-label="..."]).
  async findElement(selector: string, from?: string): Promise<string> {
    const path = from ? `/element/${from}/element` : '/element';
    return elementId(await this.command('POST', path, { using: 'css selector', value: selector }));
  }

  async findElements(selector: string, from?: string): Promise<string[]> {
    const path = from ? `/element/${from}/elements` : '/elements';
    const found = (await this.command('POST', path, { using: 'css selector', value: selector })) as unknown[];
    return found.map(elementId);
  }

  // Later element look-ups and clicks go to this frame element's document; null returns to the page.
  async switchToFrame(element: string | null): Promise<void> {
    if (element === null) await this.command('POST', '/frame/parent', {});
    else await this.command('POST', '/frame', { id: { [elementKey]: element } });
  }

  async click(element: string): Promise<void> {
    await this.command('POST', `/element/${element}/click`, {});
  }

  text(element: string): Promise<string> {
    return this.command('GET', `/element/${element}/text`) as Promise<string>;
  }

  attribute(element: string, name: string): Promise<string | null> {
    return this.command('GET', `/element/${element}/attribute/${encodeURIComponent(name)}`) as Promise<string | null>;
  }

  async deleteSession(): Promise<void> {
    await request(this.base, 'DELETE', `/session/${this.sessionId}`).catch(() => undefined);
  }
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

function elementId(value: unknown): string {
  const id = (value as Record<string, string> | null)?.[elementKey];
  if (typeof id !== 'string') throw new WebDriverError(`not an element: ${JSON.stringify(value)}`);
  return id;
}

async function request(base: string, method: string, path: string, body?: object): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : undefined,
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = (await response.json()) as { value: unknown };
  if (!response.ok) {
    const value = json.value as { error?: string; message?: string };
    throw new WebDriverError(`${method} ${path}: ${value?.error ?? response.status}: ${value?.message ?? ''}`);
  }
  return json.value;
}
