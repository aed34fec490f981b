// A photographer's first day in the real application, with the menus and chords a person uses:
//   node first_day_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR SCENARIO   (under an Xvfb)
// "unsaved": a project saved two days ago and reopened from File › Open Recent reads the time of
// that save; photos added with File › Add Photo Folder… mark it changed, so Ctrl+Q asks first and
// Save keeps them in the file. A new album reads "Not saved yet"; photos added to it make Ctrl+Q ask too.
// "newalbum": New Album (Ctrl+N) from the culling studio, with "Fill the album with photos after
// creating it" ticked, shows the new album's studio with Auto-Flow over it.
// "wizardfolder": File › New Album… on the home page opens Auto-Flow over an empty library; its
// "Add Folder…" scans a folder chosen in the desktop's folder dialog, the photos are analysed,
// and "Build Album" places every one of them.
// "canvas": View › Canvas Only collapses the library, the inspector, the spread strip and the top
// bar around the canvas, and brings each back at its size when chosen again.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, UNTIL_VALUE } from '../../tools/e2e/page-helpers.mjs';
import { answerFileDialog, pressKeys } from './desktop_dialogs.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot, startWithHome, stopKeepingHome } from './project_start.mjs';
import { App } from '../../tools/e2e/app-driver.mjs';

const [binary, imageTool, outDir, scenario] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
const HELPERS = `${PAGE_HELPERS}${UNTIL_VALUE}`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;

/** Whether the process `pid` ends within `ms`. */
async function ends(pid, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      process.kill(pid, 0);
    } catch {
      return true;
    }
    await sleep(100);
  }
  return false;
}

/** File › Add Photo Folder…, answered in the desktop's folder dialog; done once the library holds `count`. */
async function addPhotoFolder(folder, count) {
  await answerFileDialog(
    app,
    `window.__corvane.emit('menu-command', 'file.addFolder'); return true;`,
    folder,
    `return document.querySelector('[data-testid="library-count"]')?.textContent === '${count}';`,
    `return document.querySelector('[data-testid="library-count"]')?.textContent;`,
    'File › Add Photo Folder…',
    screenshots,
  );
}

const STATUS = `
  const status = () => ({
    state: document.querySelector('[data-testid="project-status-badge"]')?.dataset.state,
    label: document.querySelector('[data-testid="project-menu-trigger"]')?.getAttribute('aria-label') ?? '',
  });
`;

/** Ctrl+Q: the save question comes and the window stays; answers the page's view of it. */
async function quitAsks() {
  pressKeys('ctrl+q');
  return app.run(`${HELPERS}
    const dialog = await wait('[data-testid="save-prompt-dialog"]', 8000).catch(() => null);
    return { asked: Boolean(dialog), visible: document.visibilityState };
  `);
}

const scenarios = {
  async unsaved() {
    if (!hasProgram('xdotool')) process.exit(77);
    app = new App({ binary, env });
    await app.open();
    const project = join(app.home, 'Wedding.albumproj');
    const first = join(app.home, 'ceremony');
    const more = join(app.home, 'reception');
    makeShoot(first, imageTool, 3, () => [72, 48]);
    makeShoot(more, imageTool, 2, () => [48, 72]);
    app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Wedding', shoot: first });
    await app.run(`${HELPERS}
      await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '3', 'the first photos in the library', 60000);
      window.__corvane.emit('menu-command', 'file.save');
      await until(() => document.querySelector('[data-testid="project-status-badge"]')?.dataset.state === 'saved', 'the save', 20000);
    `);
    let home = await stopKeepingHome(app);
    // The file as if saved two days ago.
    const savedAt = new Date(Date.now() - (2 * 86_400_000 + 3 * 3_600_000 + 17 * 60_000));
    savedAt.setUTCMilliseconds(0);
    utimesSync(project, savedAt, savedAt);
    app = await startWithHome({ binary, env, home });

    // File › Open Recent › Wedding, from the home page.
    const reopened = await app.run(`${HELPERS}${STATUS}
      await wait('[data-testid="welcome-hub"]', 20000);
      await steady();
      window.__corvane.emit('menu-command', 'file.recent.0');
      await until(() => document.querySelector('[data-testid="project-title"]')?.textContent === 'Wedding', 'the recent project opened', 20000);
      await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '3', 'its photos', 20000);
      await steady();
      const expected = new Intl.DateTimeFormat('en', { hour: 'numeric', minute: '2-digit', second: '2-digit' }).format(new Date(${savedAt.getTime()}));
      return { ...status(), expected };
    `);
    console.log(`reopened: ${JSON.stringify(reopened)}`);
    assert.equal(reopened.state, 'saved');
    assert.ok(reopened.label.endsWith(`Saved at ${reopened.expected}`), `the file's save time, not the opening's: ${reopened.label}`);

    // The chosen folder's photos are added to the project's 3.
    await addPhotoFolder(more, 5);
    const added = await app.run(`${HELPERS}${STATUS} await steady(); return status();`);
    console.log(`after adding photos: ${JSON.stringify(added)}`);
    assert.equal(added.state, 'unsaved', 'added photos mark the project changed');
    const asked = await quitAsks();
    writeFileSync(join(screenshots, 'quit-asks-to-save-photos.png'), await app.screenshot());
    assert.ok(asked.asked, 'Ctrl+Q asks to save the added photos');
    assert.equal(asked.visible, 'visible', 'the window stays while asking');
    const pid = app.appPid();
    await app.run(`${HELPERS} press(await wait('[data-testid="save-prompt-save"]')); return true;`).catch(() => null);
    assert.ok(await ends(pid, 15000), 'Save then quits');
    const stored = spawnSync(join(outDir, 'bin', 'corvane-invoke'), ['list_project_photo_assets', JSON.stringify({ path: project })], {
      encoding: 'utf8',
      env: { ...process.env, HOME: home },
    });
    const reception = (stored.stdout.match(/\/reception\//g) ?? []).length;
    console.log(`stored: ${reception} photos of the added folder; ${stored.stderr.trim()}`);
    assert.ok(reception >= 2, 'the saved project holds the added photos');

    // A new album: never saved, and its added photos are a change too.
    await app.stop({ keepHome: true }).catch(() => undefined);
    app = await startWithHome({ binary, env, home });
    const fresh = await app.run(`${HELPERS}${STATUS}
      await wait('[data-testid="welcome-hub"]', 20000);
      window.__corvane.emit('menu-command', 'file.newAlbum');
      const check = await wait('[data-testid="new-album-open-autoflow"]');
      if (check.checked) check.click();
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await steady();
      return status();
    `);
    console.log(`new album: ${JSON.stringify(fresh)}`);
    assert.equal(fresh.state, 'untitled', 'a new album was never saved');
    assert.ok(fresh.label.endsWith('Not saved yet'), fresh.label);
    await addPhotoFolder(more, 2);
    const filled = await app.run(`${HELPERS}${STATUS} await steady(); return status();`);
    assert.equal(filled.state, 'unsaved', 'photos added to a new album mark it changed');
    const askedAgain = await quitAsks();
    writeFileSync(join(screenshots, 'quit-asks-new-album.png'), await app.screenshot());
    assert.ok(askedAgain.asked, 'Ctrl+Q asks before a new album with photos is lost');
    const second = app.appPid();
    await app.run(`${HELPERS} press(await wait('[data-testid="save-prompt-discard"]')); return true;`).catch(() => null);
    assert.ok(await ends(second, 15000), 'Discard then quits');
  },

  async newalbum() {
    if (!hasProgram('xdotool')) process.exit(77);
    app = new App({ binary, env });
    await app.open();
    await app.run(`${HELPERS}
      await wait('[data-testid="welcome-hub"]', 20000);
      window.__corvane.emit('menu-command', 'view.studio.cull');
      await until(() => document.querySelector('[data-studio-pane="cull"]') && !document.querySelector('[data-testid="welcome-hub"]'), 'the culling studio');
      await steady();
    `);
    // Ctrl+N in the culling studio.
    pressKeys('ctrl+n');
    const shown = await app.run(`${HELPERS}
      const check = await wait('[data-testid="new-album-open-autoflow"]', 8000);
      if (!check.checked) check.click();
      await steady();
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      const flow = await wait('[data-testid="autoflow-dialog"]', 8000);
      await steady();
      const pane = (name) => document.querySelector('[data-studio-pane="' + name + '"]');
      return {
        albumActive: !pane('album').inert && !pane('album').hidden,
        cullHidden: pane('cull').inert === true,
        current: document.querySelector('[data-testid="studio-album"]')?.getAttribute('aria-current'),
        flowInAlbum: pane('album').contains(flow) || !pane('cull').contains(flow),
      };
    `);
    writeFileSync(join(screenshots, 'new-album-from-culling.png'), await app.screenshot());
    console.log(`new album from the culling studio: ${JSON.stringify(shown)}`);
    assert.ok(shown.albumActive, 'the new album’s studio is in front');
    assert.ok(shown.cullHidden, 'the culling studio is behind it');
    assert.equal(shown.current, 'page');
    assert.ok(shown.flowInAlbum, 'Auto-Flow opens over the album');
  },

  async wizardfolder() {
    if (!hasProgram('xdotool')) process.exit(77);
    app = new App({ binary, env });
    await app.open();
    const shoot = join(app.home, 'garden');
    makeShoot(shoot, imageTool, 6, (i) => (i % 2 === 0 ? [48, 72] : [72, 48]));
    const empty = await app.run(`${HELPERS}
      await wait('[data-testid="welcome-hub"]', 20000);
      window.__corvane.emit('menu-command', 'file.newAlbum');
      const check = await wait('[data-testid="new-album-open-autoflow"]', 8000);
      if (!check.checked) check.click();
      await steady();
      await confirmed('[data-testid="new-album-create"]', '[data-testid="new-album-dialog"]');
      await wait('[data-testid="autoflow-dialog"]', 8000);
      await steady();
      return {
        hint: textOf('[data-testid="autoflow-no-photos"]'),
        build: document.querySelector('[data-testid="autoflow-build"]')?.disabled,
      };
    `);
    assert.equal(empty.hint, 'Add a photo folder to the library first.');
    assert.equal(empty.build, true, 'nothing to build before a folder is added');
    writeFileSync(join(screenshots, 'auto-flow-empty-library.png'), await app.screenshot());
    // The wizard's own Add Folder…, answered in the desktop's folder dialog.
    await answerFileDialog(
      app,
      `${HELPERS} press(await wait('[data-testid="autoflow-add-folder"]')); return true;`,
      shoot,
      `return document.querySelector('[data-testid="autoflow-source-count"]')?.textContent === '6 photos in source';`,
      `return document.querySelector('[data-testid="autoflow-dialog"]')?.textContent;`,
      'Auto-Flow › Add Folder…',
      screenshots,
    );
    const built = await app.run(`${HELPERS}
      const build = await wait('[data-testid="autoflow-build"]');
      // The six photos are analysed before the preview: a loaded machine takes a while.
      await until(() => !build.disabled, 'Build Album enabled: ' + textOf('[data-testid="autoflow-wait"]'), 120000);
      const header = document.querySelector('[data-testid="autoflow-dialog"]').textContent;
      press(build);
      await gone('[data-testid="autoflow-dialog"]', 20000);
      const notice = await wait('[data-testid="album-notice"]', 10000);
      await steady();
      return { header, notice: notice.textContent, library: textOf('[data-testid="library-count"]') };
    `);
    writeFileSync(join(screenshots, 'auto-flow-built-from-folder.png'), await app.screenshot());
    console.log(`auto-flow from an empty library: ${JSON.stringify(built)}`);
    assert.ok(built.header.includes('6 photos · 6 unused · analysis done'), 'the wizard waited for the analyses');
    assert.match(built.notice, /created, 6 photos placed\./, 'the built album holds the six photos');
    assert.equal(built.library, '6', 'the folder went into the library');
  },

  async canvas() {
    app = new App({ binary, env });
    await app.open();
    const project = join(app.home, 'Canvas.albumproj');
    const shoot = join(app.home, 'shoot');
    makeShoot(shoot, imageTool, 3, () => [72, 48]);
    app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Canvas', shoot });
    const MEASURE = `
      const PANELS = { library: '[data-testid="library-dock"]', inspector: '[data-testid="album-inspector"]', strip: '[data-testid="spread-strip"]', topbar: '[data-testid="project-toolbar"]' };
      const measure = () => {
        const out = {};
        for (const [name, sel] of Object.entries(PANELS)) {
          // The top bar folds inside its wrapper, which is what takes the room.
          const found = document.querySelector(sel);
          const node = name === 'topbar' ? found?.parentElement : found;
          const r = node ? node.getBoundingClientRect() : { width: -1, height: -1 };
          const hidden = node ? getComputedStyle(node).visibility === 'hidden' || node.closest('[inert]') !== null : null;
          out[name] = { width: Math.round(r.width), height: Math.round(r.height), hidden };
        }
        const canvas = document.querySelector('[data-testid="album-canvas"]').getBoundingClientRect();
        out.canvas = { width: Math.round(canvas.width), height: Math.round(canvas.height) };
        return out;
      };
    `;
    const sizes = await app.run(`${HELPERS}${MEASURE}
      await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '3', 'the photos', 60000);
      await wait('[data-testid="album-canvas"]');
      const before = await steady(measure, 'the album studio');
      window.__corvane.emit('menu-command', 'view.canvasOnly');
      await wait('[data-zen-hidden="true"]');
      const only = await steady(measure, 'the canvas alone');
      return { before, only };
    `);
    writeFileSync(join(screenshots, 'canvas-only.png'), await app.screenshot());
    const back = await app.run(`${HELPERS}${MEASURE}
      window.__corvane.emit('menu-command', 'view.canvasOnly');
      await gone('[data-zen-hidden="true"]');
      return steady(measure, 'the panels back');
    `);
    console.log(`canvas only: ${JSON.stringify({ ...sizes, back })}`);
    const { before, only } = sizes;
    for (const name of ['library', 'inspector', 'strip'])
      assert.ok(before[name].width > 0 && before[name].height > 0, `${name} shows at first`);
    for (const name of ['library', 'inspector']) assert.equal(only[name].width, 0, `${name} collapses`);
    for (const name of ['strip', 'topbar']) assert.equal(only[name].height, 0, `${name} collapses`);
    for (const name of ['library', 'inspector', 'strip', 'topbar']) assert.ok(only[name].hidden, `${name} takes no input`);
    assert.ok(
      only.canvas.width >= before.canvas.width + before.library.width + before.inspector.width - 4,
      'the canvas takes the panels’ width',
    );
    assert.ok(only.canvas.height > before.canvas.height + before.strip.height - 4, 'and the strip’s and top bar’s height');
    for (const name of ['library', 'inspector', 'strip', 'topbar', 'canvas']) {
      assert.deepEqual(
        { width: back[name].width, height: back[name].height },
        { width: before[name].width, height: before[name].height },
        `${name} comes back as it was`,
      );
    }
  },
};

if (!scenarios[scenario]) {
  console.error(`unknown scenario ${scenario}`);
  process.exit(2);
}
try {
  await scenarios[scenario]();
  console.log(`${scenario}: passed`);
  await app?.stop().catch(() => undefined);
  process.exit(0);
} catch (error) {
  console.error(`${scenario}: ${error.stack || error}`);
  if (app) writeFileSync(join(screenshots, `${scenario}-failed.png`), await app.screenshot().catch(() => Buffer.alloc(0)));
  await app?.stop().catch(() => undefined);
  process.exit(1);
}
