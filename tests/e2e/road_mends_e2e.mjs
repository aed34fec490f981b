// The screens around the main road in the real application, as a new photographer meets them:
//   node road_mends_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR SCENARIO   (under an Xvfb)
// "relink": a saved project whose photo folder was renamed while it was closed, reopened from
// the home page's recent card: the photos read as missing (not as waiting for permission), the
// banner's Relink… opens the wizard, whose preview names the photo it did not find, and the
// relink brings the others back and the project records their new folder.
// "fields": the new-album name, the Save As path and the export folder show their whole text,
// the Save As path in a one-line field,
// and Save As offers a full path it accepts as it is, clearing its error once the field changes.
// "colour": Settings › Export and Color imports a lab's ICC profile and lists it; the soft-proof
// panel then offers it under Preview as.
// "stale": no window outlives what it was about: New Album closes the export window and forgets
// its folder; File › Open Recent from the home page shows the opened album's workspace; on the
// cover the layers panel lists the cover's own elements, and a cover view without a cover says so.
// "wired": controls whose screens exist reach them: Album › Templates…, Settings › Default album
// size, Edit › Restore Previous Selection, the project menu's Collect Photos, and the text panel
// of a selected group (its size scales the whole group), and the auto-flow preview's statistics.
// "previews": the 3D preview's cover and the export window's live preview draw the texts as they
// print (their shaped lines in the album's fonts), not as bars.
// "import": File › Add Photo Folder… on a reopened project of 24 photos: the library shows the 24
// and the 5 added, and the saved project keeps all 29.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed.
import assert from 'node:assert/strict';
import { mkdirSync, renameSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, UNTIL_VALUE } from '../../tools/e2e/page-helpers.mjs';
import { answerFileDialog } from './desktop_dialogs.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot, saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, imageTool, outDir, scenario] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const HELPERS = `${PAGE_HELPERS}${UNTIL_VALUE}`;

let app;

/** A saved project holding `count` generated photos, its library recorded in the file. */
async function savedProjectWithPhotos(count) {
  app = new App({ binary, env });
  await app.open();
  const project = join(app.home, 'Wedding.albumproj');
  const shoot = join(app.home, 'shoot');
  makeShoot(shoot, imageTool, count, () => [72, 48]);
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Wedding', shoot });
  await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '${count}', 'the photos in the library', 30000);
    window.__corvane.emit('menu-command', 'file.save');
    await steady();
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
    await app.open();
    // The file dialog is the desktop's own; the profile comes in through the command it calls.
    const imported = await app.run(`return invoke('import_icc_profile', { path: '/usr/share/color/icc/colord/Bluish.icc' });`);
    const shown = await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'app.preferences');
      press(await wait('[data-testid="settings-section-exportColor"]'));
      const section = await wait('[data-testid="color-settings"]');
      await until(() => section.querySelector('[data-testid="icc-profile-row"]'), 'the imported profile listed');
      section.scrollIntoView({ block: 'start' });
      await steady();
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
    await app.open();
    const shown = await app.run(`${HELPERS}${FITS}
      press(await wait('[data-testid="welcome-new-album"]', 20000));
      const name = await wait('[data-testid="album-name-input"]');
      type(name, 'Wedding Master Album');
      await steady();
      const nameFits = fits(name);
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await steady();
      window.__corvane.emit('menu-command', 'file.saveAs');
      const path = await wait('[data-testid="project-save-as-path"]');
      await steady();
      const suggested = path.value;
      const pathFits = fits(path);
      // A one-line field: about one line high, and wider than high.
      const box = path.getBoundingClientRect();
      const lineHigh = box.height < 2.5 * parseFloat(getComputedStyle(path).fontSize) && box.width > 4 * box.height;
      const pathSize = Math.round(box.width) + ' × ' + Math.round(box.height);
      // A bare name is refused; the error goes once the field changes.
      type(path, 'bare');
      press(await wait('[data-testid="project-save-as-submit"]'));
      const refused = (await wait('[data-testid="project-save-as-error"]')).textContent;
      type(path, suggested);
      await steady();
      const cleared = !document.querySelector('[data-testid="project-save-as-error"]');
      press(await wait('[data-testid="project-save-as-submit"]'));
      await gone('[data-testid="save-as-dialog"]', 15000);
      return { nameFits, suggested, pathFits, lineHigh, pathSize, refused, cleared };
    `);
    writeFileSync(join(screenshots, 'save-as-saved.png'), await app.screenshot());
    console.log(`fields: ${JSON.stringify(shown)}`);
    assert.ok(shown.nameFits, 'the new-album name shows whole');
    assert.match(shown.suggested, /^\/.*\.albumproj$/, 'Save As offers a full path');
    assert.ok(shown.pathFits, 'the Save As path shows whole');
    assert.ok(shown.lineHigh, `the Save As path is a one-line field (${shown.pathSize} px)`);
    assert.match(shown.refused, /full path/);
    assert.ok(shown.cleared, 'the error goes once the field changes');
    assert.equal(await app.run(`return invoke('project_file_exists', { path: ${JSON.stringify(shown.suggested)} });`), true, 'the project was saved at the offered path');
  },


  async stale() {
    app = new App({ binary, env });
    await app.open();
    const project = join(app.home, 'Earlier.albumproj');
    await saveNewProject(app, project, 'Earlier Album');
    const exported = await app.run(`${HELPERS}
      press(await wait('[data-testid="welcome-new-album"]', 20000));
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await steady();
      window.__corvane.emit('menu-command', 'file.export');
      const folder = await wait('[data-testid="export-folder"]');
      type(folder, '/tmp/the-earlier-album');
      await steady();
      // File › New Album while the export window is open.
      window.__corvane.emit('menu-command', 'file.newAlbum');
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await steady();
      const closed = !document.querySelector('[data-testid="export-window"]');
      window.__corvane.emit('menu-command', 'file.export');
      const again = (await wait('[data-testid="export-folder"]')).value;
      return { closed, again };
    `);
    console.log(`stale export window: ${JSON.stringify(exported)}`);
    assert.ok(exported.closed, 'New Album closes the export window of the album before');
    assert.notEqual(exported.again, '/tmp/the-earlier-album', 'the new album’s export window does not keep the earlier folder');

    const recent = await app.run(`${HELPERS}
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await gone('[data-testid="export-window"]').catch(() => undefined);
      await invoke('add_recent_project', { path: ${JSON.stringify(project)}, title: 'Earlier Album' });
      // The project menu reads the recent list when it opens.
      press(await wait('[data-testid="project-menu-trigger"]'));
      await wait('[data-testid="project-menu"]');
      await steady();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      // The closing menu hands the focus back to its trigger; a menu opened before that closes
      // again as the focus leaves it, so the next one opens on a settled page.
      await gone('[data-testid="project-menu"]', 30000);
      await steady();
      press(await wait('[data-testid="topbar-more"]'));
      press(await wait('[data-testid="project-welcome"]'));
      await wait('[data-testid="welcome-hub"]');
      // File › Open Recent › the first project, from the home page.
      window.__corvane.emit('menu-command', 'file.recent.0');
      await until(() => document.querySelector('[data-testid="project-title"]')?.textContent === 'Earlier Album', 'the recent project opened', 20000);
      await steady();
      return { hubAfter: Boolean(document.querySelector('[data-testid="welcome-hub"]')), canvas: Boolean(document.querySelector('[data-testid="album-canvas"]')) };
    `);
    console.log(`open recent from home: ${JSON.stringify(recent)}`);
    assert.equal(recent.hubAfter, false, 'the home page gives way to the opened album');
    assert.ok(recent.canvas, 'the album workspace is in front');

    const cover = await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'album.cover');
      const empty = (await wait('[data-testid="album-canvas-empty"]')).textContent;
      await steady();
      press(await wait('[data-testid="cover-create-wrap"]'));
      await until(() => document.querySelector('[data-testid="layers-panel"] [data-layer-id]'), 'the cover layers');
      await steady();
      const layers = [...document.querySelectorAll('[data-testid="layers-panel"] [data-layer-id]')].map((row) => row.dataset.layerId);
      return { empty, layers };
    `);
    writeFileSync(join(screenshots, 'cover-layers.png'), await app.screenshot());
    console.log(`cover: ${JSON.stringify(cover)}`);
    assert.match(cover.empty, /This album has no cover yet/);
    assert.ok(cover.layers.length > 0 && cover.layers.every((id) => id.startsWith('cover_')), 'the layers panel lists the cover’s own elements');
  },

  async wired() {
    await savedProjectWithPhotos(4);
    const shown = await app.run(`${HELPERS}
      // Album › Templates… opens the templates dialog.
      window.__corvane.emit('menu-command', 'album.templates');
      const templates = Boolean(await wait('[data-testid="templates-dialog"]').catch(() => null));
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await gone('[data-testid="templates-dialog"]').catch(() => undefined);
      await steady();

      // Edit › Restore Previous Selection brings back the library's selection before.
      const card = (i) => document.querySelector('[data-testid="photo-card-' + i + '"]');
      card(0).click();
      await steady();
      card(2).click();
      await steady();
      const before = card(2).dataset.selected;
      window.__corvane.emit('menu-command', 'edit.reselect');
      await steady();
      const restored = [card(0).dataset.selected, card(2).dataset.selected];

      // The project menu's Collect Photos opens the collect dialog.
      press(await wait('[data-testid="project-menu-trigger"]'));
      const item = await wait('[data-testid="project-collect"]');
      const collectLive = !item.hasAttribute('data-disabled') && !item.hasAttribute('data-unavailable');
      press(item);
      item.click();
      const collect = Boolean(await wait('[data-testid="collect-dialog"]').catch(() => null));
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await gone('[data-testid="collect-dialog"]').catch(() => undefined);
      await steady();

      // Settings › Default album size offers the built-in sizes.
      window.__corvane.emit('menu-command', 'app.preferences');
      const preset = await wait('[data-testid="preferences-default-preset"]');
      const sizes = { disabled: preset.disabled, options: preset.options.length };
      choose(preset, '12x12_in_square');
      await steady();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await steady();
      return { templates, before, restored, collectLive, collect, sizes };
    `);
    console.log(`wired: ${JSON.stringify(shown)}`);
    assert.ok(shown.templates, 'Album › Templates… opens the templates dialog');
    assert.equal(shown.before, 'true');
    assert.deepEqual(shown.restored, ['true', 'false'], 'Restore Previous Selection brings back the first photo');
    assert.ok(shown.collectLive, 'Collect Photos is live in the project menu');
    assert.ok(shown.collect, 'Collect Photos opens its dialog');
    assert.deepEqual(shown.sizes, { disabled: false, options: 7 });

    // A group of texts: its panel, and a size that scales the whole group.
    const group = await app.run(`${HELPERS}
      await until(() => !document.querySelector('[data-testid="settings-dialog"]'), 'the settings closed', 5000).catch(() => undefined);
      press(await wait('[data-testid="album-add-text"]'));
      press(await wait('[data-testid="lockup-lockup_couple_classic"]'));
      const panel = await wait('[data-testid="group-text-panel"]');
      const title = panel.querySelector('h3').textContent;
      const field = panel.querySelector('[data-testid="group-text-size"]');
      const from = Number(field.value);
      type(field, String(from * 1.5));
      key(field, 'Enter');
      await steady();
      const to = Number(document.querySelector('[data-testid="group-text-size"]').value);
      return { title, from, to };
    `);
    writeFileSync(join(screenshots, 'group-text-panel.png'), await app.screenshot());
    console.log(`group text panel: ${JSON.stringify(group)}`);
    assert.match(group.title, /Group · 2 Texts/);
    assert.equal(group.to, group.from * 1.5, 'the group took the new size');
    // The automatic flow's preview reports its pagination and the single photos' print safety.
    const flowed = await app.run(`${HELPERS}
      press(await wait('[data-testid="album-auto-flow"]:not([disabled])'));
      await wait('[data-testid="autoflow-dialog"]');
      const stats = await wait('[data-testid="autoflow-statistics"]', 30000);
      await steady();
      return { pagination: stats.querySelector('[data-testid="autoflow-stats-pagination"]').textContent, all: stats.textContent };
    `);
    writeFileSync(join(screenshots, 'autoflow-statistics.png'), await app.screenshot());
    console.log(`auto-flow statistics: ${JSON.stringify(flowed)}`);
    assert.match(flowed.pagination, /^Photos placed: 4 · per spread \d+(\.\d)? on average, \d+ at most$/);
    const stored = await app.run(`return invoke('get_preferences');`);
    assert.equal(stored.preferences.general.defaultPagePresetId, '12x12_in_square', 'the default size is stored');
  },

  async previews() {
    app = new App({ binary, env });
    await app.open();
    const shown = await app.run(`${HELPERS}
      press(await wait('[data-testid="welcome-new-album"]', 20000));
      type(await wait('[data-testid="album-name-input"]'), 'Elif & Can');
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await steady();
      press(await wait('[data-testid="album-add-text"]'));
      press(await wait('[data-testid="lockup-lockup_couple_classic"]'));
      await wait('[data-testid="group-text-panel"]');
      window.__corvane.emit('menu-command', 'album.cover');
      press(await wait('[data-testid="cover-create-wrap"]'));
      await steady();
      // The couple's names and the date on the cover too.
      press(await wait('[data-testid="album-add-text"]'));
      press(await wait('[data-testid="lockup-lockup_couple_classic"]'));
      await steady();
      window.__corvane.emit('menu-command', 'view.bookPreview');
      const book = await wait('[data-testid="book-preview"]');
      await until(() => [...book.querySelectorAll('[data-preview-text] text')].some((n) => n.getAttribute('fill') === '#2B2A28'), 'the cover names drawn', 10000);
      await steady();
      // The names in the lock-up's dark ink, on the front board the book opens on.
      const dark = [...book.querySelectorAll('[data-preview-text] text')].filter((n) => n.getAttribute('fill') === '#2B2A28');
      return { cover: dark.map((n) => n.textContent), visible: dark.some((n) => n.getBoundingClientRect().width > 40), faceLoaded: [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Album Cormorant Garamond' && f.status === 'loaded') };
    `);
    writeFileSync(join(screenshots, 'book-preview-cover-text.png'), await app.screenshot());
    console.log(`3D preview cover: ${JSON.stringify(shown)}`);
    assert.ok(shown.cover.includes('Elif & Can'), 'the cover face draws the names as text');
    assert.ok(shown.visible, 'the names are drawn at the size they print');
    assert.ok(shown.faceLoaded, 'in the carried face they print in');

    const exported = await app.run(`${HELPERS}
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await gone('[data-testid="book-preview"]').catch(() => undefined);
      window.__corvane.emit('menu-command', 'file.export');
      const drawing = await wait('[data-testid="export-preview-drawing"]');
      await until(() => drawing.querySelector('[data-preview-text] text'), 'the spread text drawn', 10000);
      await steady();
      return {
        surface: drawing.dataset.surface,
        texts: [...drawing.querySelectorAll('[data-preview-text] text')].map((n) => n.textContent),
        bars: [...drawing.querySelectorAll('rect')].filter((r) => r.getAttribute('fill') === '#2B2A28').length,
      };
    `);
    writeFileSync(join(screenshots, 'export-preview-text.png'), await app.screenshot());
    console.log(`export preview: ${JSON.stringify(exported)}`);
    assert.ok(exported.texts.length > 0, 'the live preview draws the texts as lines');
    assert.equal(exported.bars, 0, 'no text bars');
  },

  // File › Add Photo Folder… on a reopened project: its photos join those the library shows.
  async import() {
    // The folder is chosen in the desktop's own dialog, answered through the X server.
    if (!hasProgram('xdotool')) process.exit(77);
    const { project } = await savedProjectWithPhotos(24);
    const home = await stopKeepingHome(app);
    const more = join(home, 'more');
    makeShoot(more, imageTool, 5, () => [72, 48]);
    app = await startWithHome({ binary, env, home });
    await app.run(`${HELPERS}
      press(await wait('[data-testid="home-album-open-0"]', 20000));
      await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '24', 'the 24 photos of the project', 30000);
      await steady();
    `);
    await answerFileDialog(
      app,
      `window.__corvane.emit('menu-command', 'file.addFolder'); return true;`,
      more,
      `return document.querySelector('[data-testid="import-summary-banner"]') !== null && document.querySelector('[data-testid="library-count"]')?.textContent === '29';`,
      `return [document.querySelector('[data-testid="library-count"]')?.textContent, document.querySelector('[data-testid="import-summary-banner"]')?.textContent];`,
      'Add Photo Folder…',
      screenshots,
    );
    const banner = await app.run(`return document.querySelector('[data-testid="import-summary-banner"] span').textContent;`);
    writeFileSync(join(screenshots, 'import-into-project.png'), await app.screenshot());
    assert.equal(banner, '5 photos added', 'the banner counts the photos the folder added');
    // Saved once the project file holds the photos the page shows (or after 30 s, to fail below).
    const stored = await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'file.save');
      const path = ${JSON.stringify(project)};
      for (const end = Date.now() + 30000; ; await sleep(100)) {
        const status = await invoke('project_photo_asset_status', { path });
        if (status.assetCount === 29 || Date.now() > end) return status;
      }`);
    assert.equal(stored.assetCount, 29, 'the project keeps all 29 photos');
    console.log('import: the library shows the 24 photos and the 5 added, and the project keeps 29');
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
      await steady();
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
      await steady();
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
      await steady();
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
