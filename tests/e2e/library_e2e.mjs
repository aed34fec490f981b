// The library and project screens in the real application:
//   node library_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR [library|recovery]   (under an Xvfb)
// A project and a folder of 50 generated JPEGs are opened together, as from the file manager;
// the photos arrive in the library grid, three are rated, the grid is filtered by rating and
// the project saved. A second start reopens the project from the recent list, and the three
// ratings are still there. The recovery scenario: after an edit and a crash, the next start
// offers the recovery copy, which brings the edit back. Screenshots of the library grid and the settings dialog are
// written to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { saveNewProject, startWithHome as startOn, stopKeepingHome } from './project_start.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const [binary, imageTool, outDir, scenario = 'library'] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });

const HELPERS = `${PAGE_HELPERS}
  const click = (node, extra = {}) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...extra }));
`;

const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const startWithHome = (home, args = []) => startOn({ binary, env, home, args });

let home;
let app;
try {
  // First start: the project file and its recent entry, written through the native commands.
  app = new App({ binary, env });
  await app.open();
  home = app.home;
  const project = join(home, 'Wedding.albumproj');
  const shoot = join(home, 'shoot');
  makeShoot(shoot, imageTool);
  await saveNewProject(app, project, 'Wedding');
  home = await stopKeepingHome(app);

  if (scenario === 'library') {
    // Second start, as when the file manager opens the project and the folder together.
    app = await startWithHome(home, [project, shoot]);
    const imported = await app.run(`${HELPERS}
      await wait('[data-testid="import-summary-banner"]', 60000);
      return {
        count: document.querySelector('[data-testid="library-count"]').textContent,
        summary: document.querySelector('[data-testid="import-summary-banner"] span').textContent,
        thumb: document.querySelector('[data-testid="photo-card-0"] img').getAttribute('src'),
      };
    `);
    assert.equal(imported.count, '50', 'the library holds the 50 photos');
    assert.match(imported.summary, /^50 photos added/);
    assert.match(imported.thumb, /^album-asset:\/\/localhost\/thumb\//, 'cards show thumbnails, not originals');

    const rated = await app.run(`${HELPERS}
      const grid = await wait('[data-testid="virtual-photo-grid"]');
      click(await wait('[data-testid="photo-card-0"]'));
      click(await wait('[data-testid="photo-card-2"]'), { shiftKey: true });
      key(grid, '4');
      await steady();
      choose(await wait('[data-testid="library-rating-filter"]'), '4');
      await steady();
      return document.querySelectorAll('[data-testid^="photo-card-"][data-photo-id]').length;
    `);
    assert.equal(rated, 3, 'the rating filter shows the three rated photos');
    writeFileSync(join(screenshots, 'library-grid-filtered.png'), await app.screenshot());
    await app.run(`${HELPERS}
      choose(await wait('[data-testid="library-rating-filter"]'), '0');
      await steady();
    `);
    writeFileSync(join(screenshots, 'library-grid.png'), await app.screenshot());

    const saved = await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'file.save');
      const end = Date.now() + 20000;
      for (;;) {
        const marks = await invoke('list_photo_culling', { path: ${JSON.stringify(project)} });
        const photos = await invoke('list_project_photo_assets', { path: ${JSON.stringify(project)} });
        if (photos.length === 50 || Date.now() > end) return { photos: photos.length, rated: marks.filter((m) => m.rating === 4).length };
        await sleep(200);
      }
    `);
    assert.deepEqual(saved, { photos: 50, rated: 3 }, 'the saved project holds the photos and the three ratings');

    await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'app.preferences');
      await wait('[data-testid="settings-dialog"]');
      await steady();
    `);
    writeFileSync(join(screenshots, 'settings-dialog.png'), await app.screenshot());
    home = await stopKeepingHome(app);

    // Third start: the home page lists the project; opening it brings back photos and ratings.
    app = await startWithHome(home);
    const reopened = await app.run(`${HELPERS}
      click(await wait('[data-testid="home-album-open-0"]'));
      await wait('[data-testid="virtual-photo-grid"]', 30000);
      const end = Date.now() + 20000;
      while (document.querySelector('[data-testid="library-count"]').textContent !== '50' && Date.now() < end) await sleep(100);
      choose(await wait('[data-testid="library-rating-filter"]'), '4');
      await steady();
      return {
        count: document.querySelector('[data-testid="library-count"]').textContent,
        rated: document.querySelectorAll('[data-testid^="photo-card-"][data-photo-id]').length,
      };
    `);
    assert.deepEqual(reopened, { count: '50', rated: 3 }, 'the reopened project keeps its photos and ratings');

  } else {
    // An edit, the recovery copy written after the autosave interval, then a crash: the next
    // start offers the copy on the home page, and restoring it brings the edit back.
    app = await startWithHome(home);
    await app.run(`
      await invoke('add_recent_project', { path: ${JSON.stringify(project)}, title: 'Wedding' });
      const loaded = await invoke('get_preferences');
      const preferences = loaded.preferences;
      preferences.general.autosaveSeconds = 15;
      await invoke('set_preferences', { preferences });
    `);
    home = await stopKeepingHome(app);
    app = await startWithHome(home);
    const before = await app.run(`${HELPERS}
      click(await wait('[data-testid="home-album-open-0"]'));
      await wait('[data-testid="album-add-spread"]', 30000);
      await steady();
      click(document.querySelector('[data-testid="album-add-spread"]'));
      await steady();
      return document.querySelector('[data-testid="album-spread-position"]').textContent.replace(/^.* of /, '');
    `);
    await sleep(17000);
    const written = await app.run(`return invoke('is_recovery_available');`);
    assert.equal(written, true, 'a recovery copy was written after the autosave interval');
    process.kill(app.appPid(), 'SIGKILL');
    home = await stopKeepingHome(app);
    app = await startWithHome(home);
    const restored = await app.run(`${HELPERS}
      click(await wait('[data-testid="welcome-recovery-open"]', 20000));
      const end = Date.now() + 20000;
      while (document.querySelector('[data-testid="welcome-hub"]') && Date.now() < end) await sleep(100);
      await wait('[data-testid="album-spread-position"]');
      return document.querySelector('[data-testid="album-spread-position"]').textContent.replace(/^.* of /, '');
    `);
    assert.equal(restored, before, 'the restored album has the spread added before the crash');
  }
  console.log(`${scenario}: passed`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
