// The automatic flow in the real application: node auto_flow_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR
// (under an Xvfb). A project and a folder of 400 generated JPEGs (upright and lying ones) are
// opened together; the auto-flow dialog flows the library into 40 spreads (the best photos that
// fit), laying them out in the page's flow worker, and builds the album; the project is saved
// and read back, and the saved album must hold 40 spreads whose frames all pass the frame
// checks, with no photo twice. A screenshot of the flowed album goes to OUT_DIR/screenshots.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot } from './project_start.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const PHOTOS = 400;
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

let app;
try {
  app = new App({ binary, env });
  await app.open();
  const project = join(app.home, 'Flow.albumproj');
  const shoot = join(app.home, 'shoot');
  // Every third photo upright, the others lying: the layouts get both orientations to mix.
  const started = Date.now();
  makeShoot(shoot, imageTool, PHOTOS, (i) => (i % 3 === 0 ? [48, 72] : [72, 48]));
  console.log(`${PHOTOS} photos generated in ${Date.now() - started} ms`);
  // The project and the folder opened together, as from the file manager.
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Flow', shoot });
  // Through the auto-flow dialog: 40 spreads asked for, the overflow settled by taking the best
  // photos that fit, the preview computed in a flow worker, then "Build Album".
  const flowed = await app.run(`${PAGE_HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    const end = Date.now() + 30000;
    while (document.querySelector('[data-testid="library-count"]')?.textContent !== '${PHOTOS}' && Date.now() < end) await sleep(100);
    const Native = window.Worker;
    let workers = 0;
    window.Worker = class extends Native {
      constructor(...args) {
        super(...args);
        workers += 1;
      }
    };
    const started = performance.now();
    press(await wait('[data-testid="album-auto-flow"]:not([disabled])'));
    await wait('[data-testid="autoflow-dialog"]');
    press(await wait('[data-testid="autoflow-spreads-custom"]'));
    const count = await wait('[data-testid="autoflow-custom-count"]');
    count.focus();
    type(count, '40');
    count.blur();
    press((await wait('[data-testid="autoflow-overflow"]')).querySelector('button'));
    const build = await wait('[data-testid="autoflow-build"]');
    // The 400 photos' analyses run first: a loaded machine takes minutes.
    const ready = Date.now() + 180000;
    while (build.disabled && Date.now() < ready) await sleep(50);
    if (build.disabled) throw new Error('Build Album stays disabled: ' + document.querySelector('[data-testid="autoflow-wait"]')?.textContent);
    press(build);
    const closed = Date.now() + 10000;
    while (document.querySelector('[data-testid="autoflow-dialog"]') && Date.now() < closed) await sleep(50);
    window.Worker = Native;
    return { workers, ms: Math.round(performance.now() - started), spreads: document.querySelector('[data-testid="album-spread-position"]')?.textContent ?? '' };
  `);
  console.log(`flowed through the dialog in ${flowed.ms} ms: ${JSON.stringify(flowed)}`);
  assert.ok(flowed.workers >= 1, 'the preview was laid out in a flow worker');
  assert.match(flowed.spreads, / of 40$/, 'the album has the 40 flowed spreads');
  await app.run(`${PAGE_HELPERS} await steady();`);
  writeFileSync(join(screenshots, 'auto-flow-album.png'), await app.screenshot());

  const saved = await app.run(`${PAGE_HELPERS}
    window.__corvane.emit('menu-command', 'file.save');
    const end = Date.now() + 20000;
    for (;;) {
      const album = await invoke('open_project', { path: ${JSON.stringify(project)} });
      const frames = album.spreads.flatMap((s) => s.elements.filter((e) => e.kind === 'image' && e.photoId));
      if (frames.length > 0 || Date.now() > end) {
        const library = new Set((await invoke('list_project_photo_assets', { path: ${JSON.stringify(project)} })).map((p) => p.id));
        return {
          spreads: album.spreads.length,
          photos: frames.map((e) => e.photoId),
          unknown: frames.filter((e) => !library.has(e.photoId)).length,
          issues: window.corvaneAutoFlow.albumFrameIssues(album),
        };
      }
      await sleep(200);
    }
  `);
  assert.equal(saved.spreads, 40, 'the saved album has the 40 flowed spreads');
  assert.deepEqual(saved.issues, [], 'every frame of the saved album passes the frame checks');
  assert.equal(new Set(saved.photos).size, saved.photos.length, 'no photo is shown twice');
  assert.equal(saved.photos.length, 227, 'the saved album holds the 227 photos that 40 spreads take');
  assert.equal(saved.unknown, 0, 'every placed photo is a photo of the project');
  console.log(`auto flow: passed (${saved.photos.length} photos on ${saved.spreads} spreads)`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
