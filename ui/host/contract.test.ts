// The contract table of service requests and replies (tests/contract/services.json),
// run against the in-memory host; the C++ services run the same table.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { invoke } from './bridge';
import { readFile } from './fs';
import { installMemoryHost, uninstallMemoryHost } from '../testing/memoryHost';

interface Step {
  request?: string;
  args?: Record<string, unknown>;
  answer?: unknown;
  ok?: unknown;
  bytes?: string;
  error?: string;
  writeStoreFile?: Record<string, string>;
  storeFile?: Record<string, string>;
}

interface Case {
  name: string;
  files?: Record<string, string>;
  steps: Step[];
}

const home = '/home/reader';
const table = readFileSync(new URL('../../tests/contract/services.json', import.meta.url), 'utf8');
const cases = (JSON.parse(table.replaceAll('$HOME', home)) as { cases: Case[] }).cases;

afterEach(() => uninstallMemoryHost());

describe('the in-memory host against the contract table', () => {
  it.each(cases.map((c) => [c.name, c] as const))('%s', async (_name, testCase) => {
    const host = installMemoryHost();
    for (const [path, text] of Object.entries(testCase.files ?? {}))
      host.files.set(path, new TextEncoder().encode(text));
    for (const step of testCase.steps) {
      for (const [name, text] of Object.entries(step.writeStoreFile ?? {})) host.setStoreFile(name, text);
      if (step.request) {
        if ('answer' in step) host.dialogAnswers.push(step.answer);
        const reply =
          step.request === 'fs.readFile'
            ? readFile(String(step.args?.path)).then((bytes) => ({ bytes: new TextDecoder().decode(bytes) }))
            : invoke(step.request, step.args ?? {}).then((ok) => ({ ok }));
        const outcome = await reply.catch((error: unknown) => ({ error }));
        const expected =
          'ok' in step ? { ok: step.ok } : 'bytes' in step ? { bytes: step.bytes } : { error: step.error };
        expect(outcome, `${step.request} ${JSON.stringify(step.args)}`).toEqual(expected);
      }
      for (const [name, text] of Object.entries(step.storeFile ?? {})) expect(host.storeFile(name), name).toBe(text);
    }
  });
});
