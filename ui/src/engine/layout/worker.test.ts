// The engine in a worker thread: bundled on the fly as the page's worker would load it, run
// off the main thread, and compared with the same request run here.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Worker } from 'node:worker_threads';
import { rolldown } from 'rolldown';
import { afterAll, expect, it } from 'vitest';
import { defaultAlbumSettings } from '../album';
import { generateLayoutCandidates, type LayoutRequest } from './index';

const dir = mkdtempSync(join(tmpdir(), 'layout-worker-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

async function workerScript(): Promise<string> {
  const entry = join(dir, 'entry.ts');
  const engine = resolve(__dirname, 'index.ts').replace(/\\/g, '/');
  writeFileSync(
    entry,
    `import { parentPort } from 'node:worker_threads';
import { generateLayoutCandidates } from '${engine}';
parentPort.on('message', (request) => parentPort.postMessage(generateLayoutCandidates(request)));
`,
  );
  const bundle = await rolldown({ input: entry, platform: 'node', external: ['node:worker_threads'] });
  const file = join(dir, 'worker.mjs');
  await bundle.write({ file, format: 'esm' });
  await bundle.close();
  return file;
}

it('gives the same candidates in a worker as in the page', async () => {
  const request: LayoutRequest = {
    photos: Array.from({ length: 6 }, (_, i) => ({
      id: `p${i}`,
      width: i % 2 ? 4000 : 6000,
      height: i % 2 ? 6000 : 4000,
      analysis: { faces: [{ id: `f${i}`, rect: { x: 0.42, y: 0.2, width: 0.1, height: 0.15 }, confidence: 0.9 }], saliencyRect: null },
    })),
    albumSettings: defaultAlbumSettings,
  };
  const worker = new Worker(await workerScript());
  try {
    const fromWorker = await new Promise((done, fail) => {
      worker.once('message', done);
      worker.once('error', fail);
      worker.postMessage(request);
    });
    const here = generateLayoutCandidates(request);
    expect(here.ok).toBe(true);
    expect(fromWorker).toEqual(JSON.parse(JSON.stringify(here)));
  } finally {
    await worker.terminate();
  }
}, 30_000);
