// The fixture books of tests/fixtures/pdf, read with the real PDF.js (its in-process worker
// under Node), give what their manifest says: page count, title and chapter list.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { TocItem } from '../contract';
import { documentTitle } from './documentTitle';
import { buildOutline, type OutlineEntry } from './outline';

interface ManifestEntry {
  pages?: number;
  title?: string;
  toc?: unknown[];
  error?: string;
}

const folder = join(__dirname, '../../../tests/fixtures/pdf');
const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8')) as Record<string, ManifestEntry>;

type PdfJs = typeof import('pdfjs-dist');
let pdfjs: PdfJs;

beforeAll(async () => {
  // PDF.js 4 needs Promise.withResolvers, which Node 20 lacks.
  const promise = Promise as unknown as { withResolvers?: () => unknown };
  promise.withResolvers ??= () => {
    let resolve: unknown;
    let reject: unknown;
    const result = new Promise((yes, no) => {
      resolve = yes;
      reject = no;
    });
    return { promise: result, resolve, reject };
  };
  pdfjs = (await import('pdfjs-dist/legacy/build/pdf.mjs' as string)) as PdfJs;
  pdfjs.GlobalWorkerOptions.workerSrc = 'pdfjs-dist/legacy/build/pdf.worker.mjs';
});

function shape(items: TocItem[]): unknown[] {
  return items.map((item) => ({
    id: item.id,
    label: item.label,
    page: item.page,
    ...(item.children ? { children: shape(item.children) } : {}),
  }));
}

function open(name: string) {
  const data = new Uint8Array(readFileSync(join(folder, name)));
  return pdfjs.getDocument({ data, verbosity: 0 }).promise;
}

describe('PDF fixtures', () => {
  const books = Object.entries(manifest).filter(([, entry]) => entry.error === undefined);

  it.each(books)('%s', async (name, entry) => {
    const doc = await open(name);
    try {
      expect(doc.numPages).toBe(entry.pages);
      expect(documentTitle((await doc.getMetadata()).info)).toBe(entry.title);
      const outline = (await doc.getOutline()) as OutlineEntry[] | null;
      const built = outline?.length ? await buildOutline(doc, outline, { next: 0 }, () => {}) : { toc: [] };
      expect(shape(built.toc)).toEqual(entry.toc);
    } finally {
      await doc.destroy();
    }
  });

  it.each(Object.keys(manifest).filter((name) => manifest[name]!.error))('%s cannot be opened', async (name) => {
    await expect(open(name)).rejects.toThrow();
  });
});
