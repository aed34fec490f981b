// The culling studio in the real application:
//   node culling_studio_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// A 60-frame shoot with capture times and two bursts is opened from the home page and measured;
// the grid, the review view (Space for 100 %), compare and series (keep the best) are shown;
// frames are culled by keys (P, X, U, stars, labels), undone and redone, and filtered by a
// reason. After a restart the shoot is resumed from the shoots home with every mark back, and
// its record is deleted. Screenshots of each screen go to OUT_DIR/screenshots.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { startWithHome, stopKeepingHome } from './project_start.mjs';
import { measured } from './culling_waits.mjs';
import { App } from '../../tools/e2e/app-driver.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
if (!hasProgram('WebKitWebDriver')) process.exit(77);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

/** An EXIF block holding only DateTimeOriginal, put right after the JPEG's start marker. */
function withCaptureTime(jpeg, date) {
  const p = (n) => String(n).padStart(2, '0');
  const text = `${date.getUTCFullYear()}:${p(date.getUTCMonth() + 1)}:${p(date.getUTCDate())} ${p(date.getUTCHours())}:${p(date.getUTCMinutes())}:${p(date.getUTCSeconds())}\0`;
  const tiff = Buffer.alloc(8 + 18 + 18 + 20);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  // IFD0: one entry, the Exif IFD pointer.
  tiff.writeUInt16LE(1, 8);
  tiff.writeUInt16LE(0x8769, 10);
  tiff.writeUInt16LE(4, 12);
  tiff.writeUInt32LE(1, 14);
  tiff.writeUInt32LE(26, 18);
  tiff.writeUInt32LE(0, 22);
  // Exif IFD: DateTimeOriginal.
  tiff.writeUInt16LE(1, 26);
  tiff.writeUInt16LE(0x9003, 28);
  tiff.writeUInt16LE(2, 30);
  tiff.writeUInt32LE(20, 32);
  tiff.writeUInt32LE(44, 36);
  tiff.writeUInt32LE(0, 40);
  tiff.write(text, 44, 'latin1');
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const header = Buffer.from([0xff, 0xe1, 0, 0]);
  header.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), header, body, jpeg.subarray(2)]);
}

/** 60 frames 30 s apart, with two bursts of five frames one second apart of one picture each. */
function makeCullShoot(folder) {
  const burst = (i) => (i >= 11 && i <= 15 ? 11 : i >= 41 && i <= 45 ? 41 : 0);
  makeShoot(folder, imageTool, 60, () => [480, 320]);
  const start = Date.UTC(2026, 5, 20, 14, 0, 0);
  const names = readdirSync(folder).filter((n) => n.endsWith('.jpg')).sort();
  names.forEach((name, n) => {
    const i = n + 1;
    const b = burst(i);
    // Burst frames share their first frame's picture.
    const source = b ? join(folder, `IMG_${String(b).padStart(4, '0')}.jpg`) : join(folder, name);
    const seconds = b ? (b - 1) * 30 + (i - b) : (i - 1) * 30;
    const original = readFileSync(source);
    const plain = original[2] === 0xff && original[3] === 0xe1 ? Buffer.concat([original.subarray(0, 2), original.subarray(4 + original.readUInt16BE(4))]) : original;
    writeFileSync(join(folder, name), withCaptureTime(plain, new Date(start + seconds * 1000)));
  });
}

const HELPERS = `${PAGE_HELPERS}
  const keyDown = (k, extra = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  const keyUp = (k, extra = {}) => window.dispatchEvent(new KeyboardEvent('keyup', { key: k, bubbles: true, cancelable: true, ...extra }));
  const click = (node, extra = {}) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...extra }));
  const text = (sel) => (document.querySelector(sel)?.textContent ?? '');
`;

async function shot(app, name) {
  writeFileSync(join(screenshots, `${name}.png`), await app.screenshot());
}

let app;
try {
  app = new App({ binary, env });
  await app.open();
  const shoot = join(app.home, 'Wedding');
  makeCullShoot(shoot);
  // The shoot enters the recent list through its first opening; the home page lists it next start.
  await app.run(`await invoke('cull_open_folder', { folder: ${JSON.stringify(shoot)} }); await invoke('cull_close');`);
  const home = await stopKeepingHome(app);

  app = await startWithHome({ binary, env, home });
  await app.run(`${HELPERS} press(await wait('[data-testid="home-cull-open-0"]', 20000));`);
  await measured(app);
  const frames = await app.run(`${HELPERS} return text('[data-testid="cull-remaining"]');`);
  assert.match(frames, /\d+/, 'the status bar counts the frames');

  // Grid, then the review view with Space held for 100 %.
  const thumbs = await app.run(`${HELPERS}
    keyDown('g');
    await wait('[data-testid="cull-grid"]');
    await wait('[data-testid="cull-cell"] img');
    const end = Date.now() + 15000;
    const shown = () => [...document.querySelectorAll('[data-testid="cull-cell"] img')].filter((i) => i.complete && i.naturalWidth > 0).length;
    while (shown() < 6 && Date.now() < end) await sleep(100);
    return shown();
  `);
  assert.ok(thumbs >= 6, `the grid shows its thumbnails (${thumbs})`);
  await shot(app, 'culling-grid');
  const zoom = await app.run(`${HELPERS}
    keyDown('e');
    await wait('[data-testid="cull-review"]');
    const picture = await wait('[data-testid="cull-view-picture"]');
    const end = Date.now() + 10000;
    while (!(picture.complete && picture.naturalWidth > 0) && Date.now() < end) await sleep(50);
    keyDown(' ');
    await steady();
    const held = text('[data-testid="cull-zoom-level"]');
    const zoomed = document.querySelector('.cull-review__area').dataset.zoomed;
    keyDown('Tab');
    keyUp(' ');
    await steady();
    return { held, zoomed, after: document.querySelector('.cull-review__area').dataset.zoomed, loaded: picture.naturalWidth };
  `);
  assert.ok(zoom.loaded > 0, 'the view picture loads');
  assert.equal(zoom.zoomed, 'true', 'Space zooms');
  assert.equal(zoom.held, '100 %');
  assert.equal(zoom.after, 'false', 'releasing Space returns to the fitted view');
  await shot(app, 'culling-loupe');

  // Compare two frames chosen in the grid.
  const compared = await app.run(`${HELPERS}
    keyDown('g');
    const cells = [...(await wait('[data-testid="cull-cell"]')).parentElement.querySelectorAll('[data-testid="cull-cell"]')];
    click(cells[0]);
    click(cells[1], { ctrlKey: true });
    keyDown('c');
    await wait('[data-testid="cull-compare"]');
    return document.querySelectorAll('[data-testid="cull-compare-frame"]').length;
  `);
  assert.equal(compared, 2);
  await shot(app, 'culling-compare');

  // The series view of a burst: keep the best, the others set aside.
  const series = await app.run(`${HELPERS}
    keyDown('Escape');
    keyDown('t');
    await wait('[data-testid="cull-series"]');
    const title = text('[data-testid="cull-series-title"]');
    const end = Date.now() + 10000;
    while ([...document.querySelectorAll('.cull-series__thumb img')].some((i) => !(i.complete && i.naturalWidth > 0)) && Date.now() < end) await sleep(100);
    const members = document.querySelectorAll('[data-testid="cull-series-member"]').length;
    return { title, members };
  `);
  assert.ok(series.members >= 2, `a burst forms a series: ${JSON.stringify(series)}`);
  await shot(app, 'culling-series');
  await app.run(`${HELPERS} click(await wait('[data-testid="cull-series-keep-best"]')); await steady(); keyDown('Escape');`);

  // Culling by keys in the review view, with undo and redo.
  const marks = await app.run(`${HELPERS}
    keyDown('g');
    click((await wait('[data-testid="cull-cell"]')));
    keyDown('Enter');
    await wait('[data-testid="cull-review"]');
    const active = () => document.querySelector('[data-testid="cull-file-line"]').textContent;
    await steady();
    const first = active();
    keyDown('p');
    await steady();
    const afterPick = active();
    keyDown('x');
    keyDown('u');
    keyDown('4');
    keyDown('6');
    keyDown('z', { ctrlKey: true });
    keyDown('z', { ctrlKey: true, shiftKey: true });
    keyDown('7');
    keyDown('P', { shiftKey: true });
    await steady();
    return { first, afterPick, picked: text('[data-testid="cull-status"]') };
  `);
  assert.notEqual(marks.first, marks.afterPick, 'P moves on to the next frame');
  await shot(app, 'culling-inspector');

  // Filter by a reason, then back to all.
  const filtered = await app.run(`${HELPERS}
    keyDown('g');
    await steady();
    click(await wait('[data-testid="cull-view-menu"]'));
    await wait('.cull-menu__list label');
    const panel = [...document.querySelectorAll('.cull-menu__list label')].find((l) => l.textContent.includes('Filter Panel'));
    click(panel.querySelector('input'));
    click(await wait('[data-testid="cull-view-menu"]'));
    click(await wait('[data-testid="cull-filter-panel"] [data-testid="cull-filter-blur"]'));
    await steady();
    const title = text('.cull-grid__title');
    click(await wait('[data-testid="cull-filter-all"]'));
    return title;
  `);
  assert.match(filtered, /Blurred/);
  const before = await app.run(`${HELPERS} await steady(); return text('[data-testid="cull-status"]');`);
  const kept = await stopKeepingHome(app);

  // Resume after a restart: the marks are back.
  app = await startWithHome({ binary, env, home: kept });
  await app.run(`${HELPERS} press(await wait('[data-testid="home-cull-all"]', 20000)); await wait('[data-testid="shoots-row"]');`);
  await shot(app, 'culling-home');
  await app.run(`${HELPERS} click(await wait('[data-testid="shoots-open"]'));`);
  await measured(app);
  const after = await app.run(`${HELPERS} await steady(); return text('[data-testid="cull-status"]');`);
  const counts = (s) => s.replace(/Analyzing.*?Stop/, '').match(/(Picked|Rejected) \d+/g);
  assert.deepEqual(counts(after), counts(before), 'every mark is back after the restart');

  // Delete the record from the shoots home.
  const left = await app.run(`${HELPERS}
    click(await wait('[data-testid="cull-shoots-button"]'));
    click(await wait('[data-testid="shoots-delete"]'));
    click(await wait('[data-testid="confirm-dialog-confirm"]'));
    await gone('[data-testid="shoots-row"]', 10000);
    return (await invoke('cull_recent')).length;
  `);
  assert.equal(left, 0, 'the record is gone');
  console.log('culling studio: passed');
  await app.stop();
  process.exit(0);
} catch (error) {
  console.error(error);
  if (app) {
    try {
      await shot(app, 'culling-failure');
    } catch {
      // no window left to show
    }
    await app.stop().catch(() => undefined);
  }
  process.exit(1);
}
