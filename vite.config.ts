import { defineConfig } from 'vite';

// Output names: assets/index-<hash>.js, assets/index-<hash>.css, assets/pdf.worker-<hash>.mjs.
export default defineConfig({
  root: '.',
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? '';
          if (name.startsWith('pdf.worker')) return 'assets/pdf.worker-[hash].mjs';
          if (name.endsWith('.css')) return 'assets/index-[hash].css';
          return 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
});
