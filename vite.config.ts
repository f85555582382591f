import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import { pdfjsSystemFonts } from './tools/pdfjsSystemFonts.ts';
import { pdfjsWorkerLimits } from './tools/pdfjsWorkerLimits.ts';
import { maxImagePixels, maxJbig2Pixels, maxStreamBytes } from './ui/readers/pdf/limits.ts';

const pdfjsRoot = join(import.meta.dirname, 'node_modules/pdfjs-dist');

/**
 * PDF.js's character maps and standard font data, copied as they are to pdfjs/cmaps/ and
 * pdfjs/standard_fonts/: PDF.js fetches them by name when a document's fonts are not embedded.
 */
function pdfjsData(): Plugin {
  return {
    name: 'pdfjs-data',
    apply: 'build',
    generateBundle() {
      for (const folder of ['cmaps', 'standard_fonts']) {
        for (const name of readdirSync(join(pdfjsRoot, folder))) {
          this.emitFile({
            type: 'asset',
            fileName: `pdfjs/${folder}/${name}`,
            source: readFileSync(join(pdfjsRoot, folder, name)),
          });
        }
      }
    },
  };
}

// Output names: assets/index-<hash>.js and assets/index-<hash>.css for start-up, one script per
// reader view and per piece they share (assets/<name>-<hash>.js), the workers
// (assets/pdf.worker-<hash>.js with PDF.js's worker bounded, assets/locations.worker-<hash>.js),
// and PDF.js's data files under pdfjs/.
export default defineConfig({
  root: '.',
  publicDir: 'public',
  plugins: [pdfjsData(), pdfjsSystemFonts()],
  // Node's "stream", which sax asks for: the page has none, and says so with a module of its own.
  resolve: { alias: { stream: join(import.meta.dirname, 'tools/page-shims/stream.cjs') } },
  worker: {
    format: 'es',
    plugins: () => [pdfjsWorkerLimits({ maxImagePixels, maxJbig2Pixels, maxStreamBytes })],
    // PDF.js's worker keeps the module extension its own build gives it.
    rolldownOptions: {
      output: {
        entryFileNames: (chunk) => `assets/[name]-[hash].${chunk.name.startsWith('pdf.worker') ? 'mjs' : 'js'}`,
      },
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? '';
          if (name.endsWith('.css')) return 'assets/index-[hash].css';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
});
