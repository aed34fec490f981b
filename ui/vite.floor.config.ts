import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import interfaceConfig, { helpersInEntry, launchCardWithoutInterfaceStyles } from './vite.config';

// The start-up bench's floor entry (bench/floor/main.tsx), built the way the interface is and
// served by the shell as its index page beside the same launch card page, but with the whole
// English catalog in its entry (no first-frame texts: the floor is React with the texts).
// npx vite build --config vite.floor.config.ts --outDir <folder>
const FLOOR_PAGE = 'bench/floor/index.html';

function floorAsIndexPage(): Plugin {
  return {
    name: 'floor-as-index-page',
    apply: 'build',
    // After the pages are written out.
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        const page = bundle[FLOOR_PAGE];
        if (!page || page.type !== 'asset') throw new Error(`no ${FLOOR_PAGE} in the floor build`);
        delete bundle[FLOOR_PAGE];
        this.emitFile({ type: 'asset', fileName: 'index.html', source: page.source });
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), launchCardWithoutInterfaceStyles(), helpersInEntry('index'), floorAsIndexPage()],
  resolve: interfaceConfig.resolve,
  json: interfaceConfig.json,
  base: '/',
  build: {
    ...interfaceConfig.build,
    outDir: 'dist-floor',
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, FLOOR_PAGE),
        splash: resolve(import.meta.dirname, 'splash.html'),
      },
    },
  },
});
