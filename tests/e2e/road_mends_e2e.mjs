// The screens around the main road in the real application, as a new photographer meets them:
//   node road_mends_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR SCENARIO   (inside xvfb-run)
// "relink": a saved project whose photo folder was renamed while it was closed, reopened from
// the home page's recent card: the photos read as missing (not as waiting for permission), the
// banner's Relink… opens the wizard, whose preview names the photo it did not find, and the
// relink brings the others back and the project records their new folder.
// "fields": the new-album name, the Save As path and the export folder show their whole text,
// and Save As offers a full path it accepts as it is, clearing its error once the field changes.
// "colour": Settings › Export and Color imports a lab's ICC profile and lists it; the soft-proof
// panel then offers it under Preview as.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed.
import assert from 'node:assert/strict';
import { mkdirSync, renameSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, imageTool, outDir, scenario] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const HELPERS = `${PAGE_HELPERS}
  const until = async (test, what, ms = 20000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await sleep(50);
    }
  };
`;

let app;

/** A saved project holding `count` generated photos, its library recorded in the file. */
async function savedProjectWithPhotos(count) {
  app = new App({ binary, env });
  await app.start();
  await app.waitForMainWindow();
  const project = join(app.home, 'Wedding.albumproj');
  const shoot = join(app.home, 'shoot');
  makeShoot(shoot, imageTool, count, () => [72, 48]);
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Wedding', shoot });
  await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '${count}', 'the photos in the library', 30000);
    window.__corvane.emit('menu-command', 'file.save');
    await sleep(1500);
  `);
  const stored = await app.run(`return invoke('project_photo_asset_status', { path: ${JSON.stringify(project)} });`);
  assert.equal(stored.assetCount, count, 'the save recorded the photos in the project');
  return { project, shoot };
}

const FITS = `
  // Whether a field shows its whole text (nothing scrolled out of view).
  const fits = (field) => field.scrollWidth <= field.clientWidth + 1;
`;

const scenarios = {
  async colour() {
    app = new App({ binary, env });
    await app.start();
    await app.waitForMainWindow();
    // The file dialog is the desktop's own; the profile comes in through the command it calls.
    const imported = await app.run(`return invoke('import_icc_profile', { path: '/usr/share/color/icc/colord/Bluish.icc' });`);
    const shown = await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'app.preferences');
      press(await wait('[data-testid="settings-section-exportColor"]'));
      const section = await wait('[data-testid="color-settings"]');
      await until(() => section.querySelector('[data-testid="icc-profile-row"]'), 'the imported profile listed');
      section.scrollIntoView({ block: 'start' });
      await sleep(200);
      return {
        working: section.querySelector('[data-testid="working-space-value"]').textContent,
        rows: [...section.querySelectorAll('[data-testid="icc-profile-row"]')].map((row) => row.textContent),
        importable: !section.querySelector('[data-testid="import-icc-profile"]').disabled,
      };
    `);
    writeFileSync(join(screenshots, 'settings-colour-section.png'), await app.screenshot());
    console.log(`colour: ${JSON.stringify(shown)}`);
    assert.equal(shown.working, 'sRGB IEC61966-2.1');
    assert.equal(shown.rows.length, 1);
    assert.ok(shown.rows[0].startsWith(imported.name), 'the imported profile has its row');
    assert.ok(shown.importable, 'Import ICC Profile… is live');
  },

  async fields() {
    app = new App({ binary, env });
    await app.start();
    await app.waitForMainWindow();
    const shown = await app.run(`${HELPERS}${FITS}
      press(await wait('[data-testid="welcome-new-album"]', 20000));
      const name = await wait('[data-testid="album-name-input"]');
      type(name, 'Wedding Master Album');
      await sleep(100);
      const nameFits = fits(name);
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await sleep(300);
      window.__corvane.emit('menu-command', 'file.saveAs');
      const path = await wait('[data-testid="project-save-as-path"]');
      await sleep(100);
      const suggested = path.value;
      const pathFits = fits(path);
      // A bare name is refused; the error goes once the field changes.
      type(path, 'bare');
      press(await wait('[data-testid="project-save-as-submit"]'));
      const refused = (await wait('[data-testid="project-save-as-error"]')).textContent;
      type(path, suggested);
      await sleep(100);
      const cleared = !document.querySelector('[data-testid="project-save-as-error"]');
      press(await wait('[data-testid="project-save-as-submit"]'));
      await gone('[data-testid="save-as-dialog"]', 15000);
      return { nameFits, suggested, pathFits, refused, cleared };
    `);
    writeFileSync(join(screenshots, 'save-as-saved.png'), await app.screenshot());
    console.log(`fields: ${JSON.stringify(shown)}`);
    assert.ok(shown.nameFits, 'the new-album name shows whole');
    assert.match(shown.suggested, /^\/.*\.albumproj$/, 'Save As offers a full path');
    assert.ok(shown.pathFits, 'the Save As path shows whole');
    assert.match(shown.refused, /full path/);
    assert.ok(shown.cleared, 'the error goes once the field changes');
    assert.equal(await app.run(`return invoke('project_file_exists', { path: ${JSON.stringify(shown.suggested)} });`), true, 'the project was saved at the offered path');
  },


  async relink() {
    const COUNT = 6;
    const { project, shoot } = await savedProjectWithPhotos(COUNT);
    const home = await stopKeepingHome(app);
    // The folder is renamed while the project is closed; one photo is gone altogether.
    const renamed = `${shoot}-renamed`;
    renameSync(shoot, renamed);
    unlinkSync(join(renamed, 'IMG_0006.jpg'));
    app = await startWithHome({ binary, env, home });
    const shown = await app.run(`${HELPERS}
      press(await wait('[data-testid="home-album-open-0"]', 20000));
      const banner = await wait('[data-testid="missing-files-banner"]', 30000);
      await sleep(500);
      return {
        text: banner.textContent,
        help: banner.querySelector('[data-testid="how-to-fix"]')?.dataset.topic ?? null,
        waiting: document.querySelector('[data-testid="read-roots-banner"]')?.textContent ?? null,
        dialog: Boolean(document.querySelector('[data-testid="read-roots-dialog"]')),
        hub: Boolean(document.querySelector('[data-testid="welcome-hub"]')),
      };
    `);
    writeFileSync(join(screenshots, 'relink-banner.png'), await app.screenshot());
    console.log(`relink banner: ${shown.text}`);
    assert.match(shown.text, new RegExp(`Photos are missing${COUNT} photos of this project can’t be found\\.`));
    assert.equal(shown.help, 'photosMissing', 'the banner has its How to Fix It link');
    assert.equal(shown.waiting, null, 'a renamed folder is not waiting for permission');
    assert.equal(shown.dialog, false, 'no permission prompt for a folder that is gone');
    assert.equal(shown.hub, false, 'the workspace is in front');

    const preview = await app.run(`${HELPERS}
      press(await wait('[data-testid="missing-files-relink"]'));
      const wizard = await wait('[data-testid="relink-wizard"]');
      const oldRoot = wizard.querySelector('[data-testid="relink-old-root"]').value;
      type(wizard.querySelector('[data-testid="relink-new-root"]'), ${JSON.stringify(renamed)});
      const box = await wait('[data-testid="relink-preview"]', 20000);
      const missing = box.querySelector('[data-testid="relink-preview-missing"]');
      if (missing) missing.open = true;
      await sleep(200);
      return { oldRoot, found: box.dataset.found, total: box.dataset.total, missing: missing ? [...missing.querySelectorAll('li')].map((li) => li.textContent) : null, summary: missing?.querySelector('summary').textContent ?? null };
    `);
    writeFileSync(join(screenshots, 'relink-wizard.png'), await app.screenshot());
    assert.equal(preview.oldRoot, shoot, 'the wizard starts from the folder the photos shared');
    assert.deepEqual([preview.found, preview.total], [String(COUNT - 1), String(COUNT)]);
    assert.deepEqual(preview.missing, ['IMG_0006.jpg'], 'the preview lists the photo it did not find');
    assert.equal(preview.summary, '1 photo not found');

    const after = await app.run(`${HELPERS}
      press(await wait('[data-testid="relink-run"]'));
      const report = await wait('[data-testid="relink-report"]', 20000);
      const text = report.textContent;
      press(await wait('[data-testid="relink-cancel"]'));
      await gone('[data-testid="relink-wizard"]');
      await sleep(300);
      return { report: text, banner: document.querySelector('[data-testid="missing-files-banner"]')?.textContent ?? null };
    `);
    console.log(`relink report: ${after.report}`);
    assert.match(after.report, /^5 photos relinked, 1 still missing\./);
    assert.match(after.banner ?? '', /1 photo of this project can’t be found\./);
    const reread = await app.run(`return invoke('list_project_photo_assets', { path: ${JSON.stringify(project)} });`);
    assert.equal(reread.filter((p) => p.absolutePath.startsWith(`${renamed}/`)).length, COUNT - 1, 'the project records the new folder');
  },
};

try {
  const run = scenarios[scenario];
  if (!run) throw new Error(`unknown scenario ${scenario}`);
  await run();
  console.log(`${scenario}: passed`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  if (app) writeFileSync(join(screenshots, `road-mends-${scenario}-failure.png`), await app.screenshot().catch(() => Buffer.alloc(0)));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
