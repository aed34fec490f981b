import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';

// The interface is served by the native shell from an embedded table built from dist/;
// both pages are entries, and asset names are stable per content.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    rollupOptions: {
      input: {
        index: resolve(__dirname, 'index.html'),
        splash: resolve(__dirname, 'splash.html'),
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
  },
  // The translation catalogs live in resources/ beside ui/ and are imported into the bundle.
  server: {
    fs: {
      allow: [resolve(__dirname), resolve(__dirname, '..', 'resources')],
    },
  },
});
