// Photo analysis and Quick Adjust in the real application:
//   node quick_adjust_e2e.mjs BINARY IMAGE_TOOL OUT_DIR   (under an Xvfb)
// A project and a folder of four generated photos (a dark one, two ramps and a tilted horizon)
// opened together; Analyze Photos with its estimate; the photos placed on a spread; Auto on the
// dark photo with its histogram; Match Colors and its undo; Auto straighten on the tilted
// photo; the storage settings with the analysis cache's size. Screenshots of each step; prints
// how long Match Colors takes to answer.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { pngDrawn as png } from './generated_photos.mjs';
import { reopenWithProjectAndShoot } from './project_start.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const W = 960;
const H = 640;
const TILT = 5; // degrees, lower at the right end
const tan = Math.tan((TILT * Math.PI) / 180);
const PHOTOS = {
  'IMG_0001.jpg': (x) => Array(3).fill(8 + Math.round((x / W) * 70)), // dark
  'IMG_0002.jpg': (x, y) => [60 + ((x + y) % 150), 70 + ((x * 2) % 140), 90], // a ramp
  'IMG_0003.jpg': (x, y) => [120, 80 + (y % 120), 60 + ((x + 2 * y) % 160)], // another ramp, warmer
  'IMG_0004.jpg': (x, y) => (y < H / 2 + (x - W / 2) * tan ? [190, 205, 230] : [60, 80, 40]), // tilted horizon
};

function makeShoot(folder) {
  mkdirSync(folder, { recursive: true });
  const scratch = mkdtempSync(join(tmpdir(), 'corvane-png-'));
  for (const [name, colour] of Object.entries(PHOTOS)) {
    const source = join(scratch, name.replace('.jpg', '.png'));
    writeFileSync(source, png(W, H, colour));
    const made = spawnSync(imageTool, ['render-jpeg', source, join(folder, name), String(W)], { encoding: 'utf8' });
    if (made.status !== 0) throw new Error(`corvane-image failed: ${made.stdout}${made.stderr}`);
  }
}

let app;
let status = 0;
try {
  app = new App({ binary, env });
  await app.open();
  const project = join(app.home, 'Quick.albumproj');
  const shoot = join(app.home, 'shoot');
  makeShoot(shoot);
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Quick', shoot });

  // Analyze Photos: the estimate, then the run and its badge.
  const analysed = await app.run(`${PAGE_HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    const end = Date.now() + 30000;
    while (document.querySelector('[data-testid="library-count"]')?.textContent !== '4' && Date.now() < end) await sleep(100);
    press(await wait('[data-testid="library-more-trigger"]'));
    press(await wait('[data-testid="analyze-photos-button"]'));
    const dialog = await wait('[data-testid="confirm-dialog"]');
    const estimate = dialog.textContent;
    await confirmed('[data-testid="confirm-dialog-confirm"]', '[data-testid="confirm-dialog"]');
    const done = Date.now() + 60000;
    while (!/Analysis: 4 of 4/.test(textOf('[data-testid="analysis-badge"]') ?? '') && Date.now() < done) await sleep(100);
    return { estimate, badge: textOf('[data-testid="analysis-badge"]'), error: textOf('[data-testid="analysis-error"]') };
  `);
  console.log('analysis:', JSON.stringify(analysed));
  assert.match(analysed.estimate, /4 photos take about 1 minute on this computer\./);
  // Nothing was measured on this computer yet: the estimate says so and claims no speed.
  assert.match(analysed.estimate, /This is a first guess, with the detailed face scan/);
  assert.doesNotMatch(analysed.estimate, /Measured speed/);
  assert.match(analysed.badge ?? '', /Analysis: 4 of 4/);
  writeFileSync(join(screenshots, 'quick-analysis-badge.png'), await app.screenshot());

  // The four photos on the spread, the dark one the largest.
  const placed = await app.run(`${PAGE_HELPERS}
    // The photo records reach the project file with a save.
    window.__corvane.emit('menu-command', 'file.save');
    let assets = [];
    const listed = Date.now() + 20000;
    while (assets.length < 4 && Date.now() < listed) {
      await sleep(300);
      assets = await invoke('list_project_photo_assets', { path: ${JSON.stringify(project)} }).catch(() => []);
    }
    const byName = Object.fromEntries(assets.map((a) => [a.fileName, a]));
    const photos = ['IMG_0001.jpg', 'IMG_0002.jpg', 'IMG_0003.jpg', 'IMG_0004.jpg'].map((n) => ({ id: byName[n].id, widthPx: ${W}, heightPx: ${H} }));
    const canvas = await wait('[data-testid="album-canvas"]');
    const data = new DataTransfer();
    data.setData('application/x-corvane-photos', JSON.stringify(photos));
    const r = canvas.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + 20, clientY: r.top + 20 };
    canvas.dispatchEvent(new DragEvent('dragover', at));
    canvas.dispatchEvent(new DragEvent('drop', at));
    await steady();
    return { ids: photos.map((p) => p.id), frames: document.querySelectorAll('[data-testid="album-stage"] .album-element--image').length };
  `);
  assert.equal(placed.frames, 4, 'four frames on the spread');

  const frameOf = (photoId) => `[...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')].find((n) => n.querySelector('[data-photo-id="${photoId}"]') || n.getAttribute('data-photo-id') === '${photoId}') ?? [...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')][${placed.ids.indexOf(photoId)}]`;

  // Auto on the dark photo: its exposure rises in one step and the histogram shows it.
  const auto = await app.run(`${PAGE_HELPERS}
    press(${frameOf(placed.ids[0])});
    await wait('[data-testid="photo-inspector"]');
    const button = await wait('[data-testid="inspector-adjust-auto"]');
    const before = document.querySelector('[data-testid="photo-inspector"]').textContent;
    button.click();
    await steady();
    const end = Date.now() + 30000;
    while (button.getAttribute('data-busy') === 'true' && Date.now() < end) await sleep(100);
    await wait('[data-testid="inspector-histogram"]', 20000);
    await steady();
    return { notice: textOf('[data-testid="album-notice"]'), changed: document.querySelector('[data-testid="photo-inspector"]').textContent !== before };
  `);
  console.log('auto:', JSON.stringify(auto));
  assert.ok(auto.changed, 'Auto changed the Quick Adjust values');
  writeFileSync(join(screenshots, 'quick-auto-histogram.png'), await app.screenshot());

  // Match Colors, timed from the command to its notice, then its undo.
  const match = await app.run(`${PAGE_HELPERS}
    const started = performance.now();
    window.__corvane.emit('menu-command', 'album.matchSpread');
    const end = Date.now() + 20000;
    let notice = '';
    while (Date.now() < end) {
      notice = textOf('[data-testid="album-notice"]') ?? '';
      if (/matched|already balanced|Could not/.test(notice)) break;
      await sleep(20);
    }
    return { ms: Math.round(performance.now() - started), notice };
  `);
  console.log(`Match Colors answered in ${match.ms} ms: ${match.notice}`);
  assert.match(match.notice, /Colors? of \d photos? matched\.|already balanced/);
  writeFileSync(join(screenshots, 'quick-match.png'), await app.screenshot());
  if (/matched/.test(match.notice)) {
    const undone = await app.run(`${PAGE_HELPERS}
      window.__corvane.emit('menu-command', 'edit.deselect');
      await steady();
      press(await wait('[data-testid="inspector-match-undo"]'));
      await steady();
      return textOf('[data-testid="album-notice"]');
    `);
    console.log('undo:', undone);
    assert.match(undone ?? '', /back to (its|their) settings from before the color match/);
  }

  // Auto straighten on the tilted photo: the angle that levels it.
  const straightened = await app.run(`${PAGE_HELPERS}
    press(${frameOf(placed.ids[3])});
    await wait('[data-testid="photo-inspector"]');
    const button = await wait('[data-testid="inspector-straighten-auto"]');
    button.click();
    await steady();
    const end = Date.now() + 30000;
    while (button.getAttribute('data-busy') === 'true' && Date.now() < end) await sleep(100);
    await steady();
    return { readout: document.querySelector('[data-testid="inspector-straighten"]')?.closest('.inspector-row, label, div')?.textContent ?? '', notice: textOf('[data-testid="album-notice"]') };
  `);
  console.log('straighten:', JSON.stringify(straightened));
  assert.match(straightened.readout, /-[45]\.\d°/);
  writeFileSync(join(screenshots, 'quick-straighten.png'), await app.screenshot());

  // The storage settings: the analysis cache's size.
  const storage = await app.run(`${PAGE_HELPERS}
    window.__corvane.emit('menu-command', 'app.preferences');
    await wait('[data-testid="preferences-analysis-cache-limit"]', 10000).catch(async () => {
      const tab = [...document.querySelectorAll('button, [role="tab"]')].find((b) => /Storage|Privacy/.test(b.textContent));
      if (tab) press(tab);
      await wait('[data-testid="preferences-analysis-cache-limit"]', 10000);
    });
    await steady();
    return document.querySelector('[data-testid="preferences-performance"]')?.textContent ?? '';
  `);
  console.log('storage:', storage);
  assert.match(storage, /in use\./);
  writeFileSync(join(screenshots, 'quick-storage-settings.png'), await app.screenshot());
  console.log('quick adjust scenario passed');
} catch (error) {
  status = 1;
  console.error(error);
  if (app) writeFileSync(join(screenshots, 'quick-failure.png'), await app.screenshot().catch(() => Buffer.alloc(0)));
} finally {
  await app?.stop().catch(() => undefined);
}
process.exit(status);
