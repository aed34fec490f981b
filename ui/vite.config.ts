import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';

// The interface is served by the native shell from an embedded table built from dist/;
// both pages are entries, and asset names are stable per content.
// The launch card styles itself in its page; the interface's stylesheet is not for it.
function launchCardWithoutInterfaceStyles(): Plugin {
  return {
    name: 'launch-card-without-interface-styles',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (html, context) => (context.path.endsWith('/splash.html') ? html.replace(/\s*<link rel="stylesheet"[^>]*>/g, '') : html),
    },
  };
}

export default defineConfig({
  plugins: [react(), launchCardWithoutInterfaceStyles()],
  // The reply-message script of the offline pages, read by the interface through its module tail.
  resolve: {
    alias: { '@corvane/reply-message': resolve(__dirname, '..', 'resources', 'client_packages', 'reply_message.js') },
  },
  // JSON modules (the catalogs above all) become JSON.parse of one string: the engine reads a
  // string and parses JSON far faster than it compiles an object literal of thousands of keys.
  json: { stringify: true, namedExports: false },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // No preload links: this engine does not hand a preloaded module to the import that asks for
    // it, so every part loaded later was fetched and served twice. A part's own imports load
    // once its code has arrived.
    modulePreload: false,
    sourcemap: false,
    // One stylesheet for the whole interface, loaded with the page, whatever parts of the code
    // are loaded later (see src/app/deferred.tsx): no screen waits for its styles.
    cssCodeSplit: false,
    rollupOptions: {
      input: {
        index: resolve(__dirname, 'index.html'),
        splash: resolve(__dirname, 'splash.html'),
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: { name: 'page', environment: 'happy-dom', include: ['src/**/*.test.{ts,tsx}'], setupFiles: ['src/test/setup.ts'] },
      },
      // The layout engine also runs in the background worker, where there is no DOM: its tests
      // run a second time in worker threads with Node's plain globals.
      {
        extends: true,
        test: {
          name: 'layout-worker',
          environment: 'node',
          include: ['src/engine/layout/**/*.test.ts'],
          pool: 'threads',
          benchmark: { include: [] },
        },
      },
    ],
  },
  // The translation catalogs live in resources/ beside ui/ and are imported into the bundle.
  server: {
    fs: {
      allow: [resolve(__dirname), resolve(__dirname, '..', 'resources')],
    },
  },
});
