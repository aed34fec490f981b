// The library browser and the project's refusals in the real application:
//   node library_browser_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR [browser|lock|damaged]   (under an Xvfb)
// browser: twelve generated JPEGs arrive with their project; a double click opens the large
//   preview, a key rates the shown photo and the arrows walk on; the photo menu adds a photo
//   to the album; the info panel tells its facts; a marquee dragged over the grid selects
//   the photos it covers. Screenshots of the preview and the menu go to OUT_DIR/screenshots.
// lock: another process holds the project's lock; opening the project shows the lock prompt
//   naming its machine, and cancelling leaves the project unopened.
// damaged: a project file that is no project shows the open error, and the file's bytes are
//   the same before, during and after.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { saveNewProject, startWithHome as startOn, stopKeepingHome } from './project_start.mjs';

const [binary, imageTool, outDir, scenario = 'browser'] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const HELPERS = `${PAGE_HELPERS}
  const mouse = (node, type, extra = {}) => node.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: type === 'contextmenu' ? 2 : 0, ...extra }));
  const pointer = (node, type, x, y) => node.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, buttons: type === 'pointerup' ? 0 : 1, pointerId: 1, pointerType: 'mouse', isPrimary: true, clientX: x, clientY: y }));
`;

/** A first start that writes an empty project through the native commands; answers the home. */
async function homeWithProject(name) {
  const app = new App({ binary, env });
  await app.open();
  const project = join(app.home, `${name}.albumproj`);
  await saveNewProject(app, project, name);
  return { home: await stopKeepingHome(app), project };
}

const startWithHome = (home, args) => startOn({ binary, env, home, args });

let app;
let holder;
try {
  if (scenario === 'browser') {
    const { home, project } = await homeWithProject('Browser');
    const shoot = join(home, 'shoot');
    makeShoot(shoot, imageTool, 12);
    app = await startWithHome(home, [project, shoot]);
    await app.run(`${HELPERS} await wait('[data-testid="import-summary-banner"]', 60000);`);

    const loupe = await app.run(`${HELPERS}
      mouse(await wait('[data-testid="photo-card-0"]'), 'dblclick');
      const loupe = await wait('[data-testid="photo-loupe"]');
      const first = loupe.dataset.photoId;
      const image = loupe.querySelector('img');
      const end = Date.now() + 10000;
      while (!(image.complete && image.naturalWidth > 0) && Date.now() < end) await sleep(50);
      key(loupe, '3');
      key(loupe, 'ArrowRight');
      await steady();
      return { first, second: loupe.dataset.photoId, src: image.getAttribute('src'), width: image.naturalWidth, text: loupe.textContent };
    `);
    assert.match(loupe.src, /^album-asset:\/\/localhost\/preview\//, 'the large preview shows the preview picture');
    assert.ok(loupe.width > 0, 'the preview picture loads');
    assert.notEqual(loupe.second, loupe.first, 'the right arrow shows the next photo');
    assert.match(loupe.text, /Original: 320 × 240 px/);
    writeFileSync(join(screenshots, 'library-loupe.png'), await app.screenshot());

    const marked = await app.run(`${HELPERS}
      key(document.querySelector('[data-testid="photo-loupe"]'), 'Escape');
      await steady();
      return { open: !!document.querySelector('[data-testid="photo-loupe"]'), marks: document.querySelector('[data-testid="photo-card-marks-0"]')?.textContent ?? '' };
    `);
    assert.deepEqual(marked, { open: false, marks: '3' }, 'the key rated the shown photo and Escape closed the preview');

    const added = await app.run(`${HELPERS}
      const card = await wait('[data-testid="photo-card-1"]');
      const box = card.getBoundingClientRect();
      mouse(card, 'contextmenu', { clientX: box.left + 10, clientY: box.top + 10 });
      await wait('[data-testid="photo-context-menu"]');
      await steady();
      return true;
    `);
    assert.equal(added, true);
    writeFileSync(join(screenshots, 'library-photo-menu.png'), await app.screenshot());
    const usage = await app.run(`${HELPERS}
      mouse(await wait('[data-testid="photo-menu-add"]'), 'click');
      const badge = await wait('[data-testid="photo-card-usage-1"]', 10000);
      mouse(await wait('[data-testid="photo-card-info-1"]'), 'click');
      const panel = await wait('[data-testid="metadata-inspector"]');
      return { badge: badge.textContent, name: document.querySelector('[data-testid="metadata-filename"]').textContent, spreads: document.querySelector('[data-testid="metadata-spreads"]').textContent, dims: document.querySelector('[data-testid="metadata-dimensions"]').textContent, panel: !!panel };
    `);
    assert.equal(usage.badge, '1×', 'the added photo shows its use');
    assert.equal(usage.name, 'IMG_0002.jpg');
    assert.equal(usage.spreads, 'Used on 1 spread');
    assert.equal(usage.dims, '320 × 240 px (0.1 MP)');

    const marquee = await app.run(`${HELPERS}
      mouse(await wait('[data-testid="metadata-close"]'), 'click');
      await steady();
      // The project was saved before its photos were scanned, so the library offers to record
      // them; the photographer closes that banner to see the whole grid.
      const repair = document.querySelector('[data-testid="photo-assets-repair-dismiss"]');
      if (repair) { mouse(repair, 'click'); await sleep(200); }
      const grid = await wait('[data-testid="virtual-photo-grid"]');
      const box = grid.getBoundingClientRect();
      const last = document.querySelector('[data-testid="photo-card-11"]').getBoundingClientRect();
      // From the empty space under the last row up to the first card's middle.
      const start = [box.right - 30, Math.min(last.bottom + 20, box.top + grid.clientHeight - 5)];
      pointer(grid, 'pointerdown', ...start);
      await steady();
      pointer(grid, 'pointermove', box.left + 30, box.top + 30);
      await steady();
      const drawn = !!document.querySelector('[data-testid="selection-marquee"]');
      pointer(grid, 'pointerup', box.left + 30, box.top + 30);
      await steady();
      return { drawn, selected: document.querySelectorAll('[data-testid^="photo-card-"][data-selected="true"]').length };
    `);
    assert.deepEqual(marquee, { drawn: true, selected: 12 }, 'the marquee selects every photo it covers');

    // The divider widens the left library by 8 px a key, and the menu moves it to the bottom;
    // both are in the settings the native side stored.
    const placed = await app.run(`${HELPERS}
      const dock = await wait('[data-testid="library-dock"]');
      const divider = await wait('[data-testid="library-divider"]');
      const before = Math.round(dock.getBoundingClientRect().width);
      divider.focus();
      for (let i = 0; i < 4; i++) {
        divider.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true, cancelable: true }));
        divider.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowRight', bubbles: true, cancelable: true }));
      }
      await steady();
      const widened = Math.round(dock.getBoundingClientRect().width);
      mouse(await wait('[data-testid="library-more-trigger"]'), 'click');
      mouse(await wait('[data-testid="library-place-bottom"]'), 'click');
      await steady();
      const bottom = document.querySelector('[data-testid="library-dock"]');
      const workspace = document.querySelector('[data-testid="album-workspace"]').getBoundingClientRect();
      const box = bottom.getBoundingClientRect();
      const end = Date.now() + 5000;
      let stored;
      do {
        await sleep(200);
        stored = (await invoke('get_preferences')).preferences.layout;
      } while (stored.browserAtBottom !== true && Date.now() < end);
      return { before, widened, placement: bottom.dataset.placement, share: Math.round((box.height / workspace.height) * 100), belowStudio: box.top > workspace.top + 10, stored: { width: stored.libraryWidthPx, bottom: stored.browserAtBottom } };
    `);
    assert.equal(placed.widened, placed.before + 32, 'four right arrows widen the library by 32 px');
    assert.equal(placed.placement, 'bottom');
    assert.ok(placed.belowStudio && Math.abs(placed.share - 32) <= 1, `the bottom library takes 32 % of the workspace (${placed.share} %)`);
    assert.deepEqual(placed.stored, { width: placed.before + 32, bottom: true }, 'the width and the position are stored');
    writeFileSync(join(screenshots, 'library-bottom.png'), await app.screenshot());
  } else if (scenario === 'lock') {
    const { home, project } = await homeWithProject('Held');
    const lockFile = `${project}.lock`;
    writeFileSync(lockFile, JSON.stringify({ machine: 'studio-mac', pid: 4242, openedAtIso: '2026-01-02T03:04:05Z', appVersion: '1.0.0' }));
    holder = spawn('flock', ['-x', lockFile, 'sleep', '120'], { stdio: 'ignore' });
    // The program starts only once the other process holds the lock.
    for (const end = Date.now() + 20000; spawnSync('flock', ['-n', '-x', lockFile, 'true']).status === 0; ) {
      if (Date.now() > end) throw new Error('the lock was never taken');
      await sleep(50);
    }
    app = await startWithHome(home, [project]);
    const prompt = await app.run(`${HELPERS}
      const dialog = await wait('[data-testid="project-locked-dialog"]', 30000);
      return dialog.textContent;
    `);
    assert.match(prompt, /This project is open in another Corvane window \(studio-mac, /, 'the lock prompt names the holder');
    writeFileSync(join(screenshots, 'project-locked.png'), await app.screenshot());
    const after = await app.run(`${HELPERS}
      const dialog = document.querySelector('[data-testid="project-locked-dialog"]');
      const cancel = [...dialog.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Cancel');
      mouse(cancel, 'click');
      await steady();
      return { dialog: !!document.querySelector('[data-testid="project-locked-dialog"]'), title: document.querySelector('[data-testid="topbar-left"]').textContent };
    `);
    assert.equal(after.dialog, false, 'cancelling closes the prompt');
    assert.doesNotMatch(after.title, /Held/, 'the held project was not opened');
    assert.equal(JSON.parse(readFileSync(lockFile, 'utf8')).machine, 'studio-mac', 'the holder keeps its lock file');
  } else {
    const app0 = new App({ binary, env });
    const home = app0.home;
    const project = join(home, 'Broken.albumproj');
    const bytes = Buffer.from('This is no album project at all.\n\u0000\u0001\u0002 not a database either');
    writeFileSync(project, bytes);
    app = await startWithHome(home, [project]);
    const shown = await app.run(`${HELPERS}
      const detail = await wait('[data-testid="project-status-detail"]', 30000);
      return detail.textContent;
    `);
    assert.match(shown, /storage_error: SQLite error: file is not a database/, 'the open error names what is wrong with the file');
    assert.ok(readFileSync(project).equals(bytes), 'the damaged file is unchanged while the app runs');
    writeFileSync(join(screenshots, 'project-damaged.png'), await app.screenshot());
    await app.stop({ keepHome: true });
    app = null;
    assert.ok(readFileSync(project).equals(bytes), 'the damaged file is unchanged after the app quit');
    rmSync(home, { recursive: true, force: true });
  }
  console.log(`${scenario}: passed`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (holder) holder.kill();
  if (app) await app.stop().catch(() => undefined);
}
