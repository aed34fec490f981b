// Live sync and the external editor in the real application:
//   node live_sync_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// A project and a folder of three generated JPEGs are opened together and the first photo is
// placed on the spread. The photo is then rewritten outside the application (a new, wider
// file renamed over it) and the spread and the library grid show the new version. Ctrl+E on the placed photo
// asks whether to edit a copy; "Edit Original" starts a test desktop entry that records its
// arguments and shows the guide card, and "Edit a Copy" writes a 16-bit TIFF beside the project, which joins the
// library and is handed to the same entry. Screenshots go to OUT_DIR/screenshots.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const [binary, imageTool, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });

const HELPERS = `${PAGE_HELPERS}
  const mouse = (node, type, extra = {}) => node.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: type === 'contextmenu' ? 2 : 0, ...extra }));
  const ctrlE = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'e', code: 'KeyE', ctrlKey: true, bubbles: true, cancelable: true }));
  const placedImage = () => document.querySelector('[data-testid="album-stage"] [data-element-id] img');
`;

async function untilFile(path, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!existsSync(path)) {
    if (Date.now() > end) throw new Error(`no ${path}`);
    await sleep(100);
  }
  // The recorder renames its file into place, so it is whole once it is there.
  return readFileSync(path, 'utf8');
}

let app;
try {
  // The entry in the home's own applications folder comes first in the desktop's order.
  const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
  app = new App({ binary, env });
  await app.open();
  const home = app.home;
  const project = join(home, 'Live.albumproj');
  const shoot = join(home, 'shoot');
  makeShoot(shoot, imageTool, 3);
  await saveNewProject(app, project, 'Live');

  // The stand-in editor: a desktop entry named like GIMP's, whose program writes its arguments.
  const record = join(home, 'editor-args.txt');
  const recorder = join(home, 'record-args.sh');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$@" > "${record}.tmp"\nmv "${record}.tmp" "${record}"\n`);
  chmodSync(recorder, 0o755);
  const applications = join(home, '.local', 'share', 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'gimp.desktop'), `[Desktop Entry]\nType=Application\nName=Test Editor\nExec=${recorder} %f\n`);
  await stopKeepingHome(app);
  app = await startWithHome({ binary, env, home, args: [project, shoot] });

  const placed = await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    const card = await wait('[data-testid="photo-card-0"]');
    const box = card.getBoundingClientRect();
    mouse(card, 'contextmenu', { clientX: box.left + 10, clientY: box.top + 10 });
    mouse(await wait('[data-testid="photo-menu-add"]'), 'click');
    await wait('[data-testid="photo-card-usage-0"]', 10000);
    const end = Date.now() + 10000;
    while (!placedImage() && Date.now() < end) await sleep(100);
    return { src: placedImage()?.getAttribute('src') ?? null, thumb: document.querySelector('[data-testid="photo-card-0"] img')?.getAttribute('src') ?? null };
  `);
  assert.ok(placed.src, 'the photo is placed on the spread');
  writeFileSync(join(screenshots, 'live-sync-placed.png'), await app.screenshot());

  // An outside save: a wider version in other colours written beside the photo and renamed
  // over it (the second generated picture has colours of its own).
  const scratch = mkdtempSync(join(tmpdir(), 'corvane-e2e-edit-'));
  makeShoot(scratch, imageTool, 2, () => [480, 240]);
  renameSync(join(scratch, 'IMG_0002.jpg'), join(shoot, 'IMG_0001.jpg'));
  rmSync(scratch, { recursive: true, force: true });
  const updated = await app.run(`${HELPERS}
    const end = Date.now() + 20000;
    while (Date.now() < end) {
      const src = placedImage()?.getAttribute('src');
      if (src && src !== ${JSON.stringify(placed.src)}) {
        // The library grid shows the new picture too: its own address, 2:1 like the new file.
        const notice = document.querySelector('[data-testid="live-sync-notice"]')?.textContent ?? '';
        const thumbEnd = Date.now() + 5000;
        let thumb = document.querySelector('[data-testid="photo-card-0"] img');
        while (Date.now() < thumbEnd && !(thumb?.complete && thumb.naturalWidth > 0 && thumb.getAttribute('src') !== ${JSON.stringify(placed.thumb)})) {
          await sleep(100);
          thumb = document.querySelector('[data-testid="photo-card-0"] img');
        }
        return { src, notice, thumb: thumb?.getAttribute('src'), thumbWidth: thumb?.naturalWidth ?? 0, thumbHeight: thumb?.naturalHeight ?? 0 };
      }
      await sleep(100);
    }
    return { src: placedImage()?.getAttribute('src'), notice: document.querySelector('[data-testid="live-sync-status"]')?.textContent ?? '' };
  `);
  assert.notEqual(updated.src, placed.src, `the spread shows the new version (${updated.notice})`);
  assert.match(updated.notice, /Updated: IMG_0001\.jpg/);
  assert.notEqual(updated.thumb, placed.thumb, 'the library grid asks for the new thumbnail');
  assert.equal(Math.round((updated.thumbWidth / updated.thumbHeight) * 10) / 10, 2, `the grid shows the new 2:1 picture (${updated.thumbWidth}x${updated.thumbHeight})`);
  writeFileSync(join(screenshots, 'live-sync-updated.png'), await app.screenshot());

  // Ctrl+E on the placed photo: the copy question, then the original to the editor.
  await app.run(`${HELPERS}
    press(await wait('[data-testid="album-stage"] [data-element-id]'));
    await steady();
    ctrlE();
    await wait('[data-testid="external-editor-choice-dialog"]', 10000);
  `);
  writeFileSync(join(screenshots, 'external-editor-question.png'), await app.screenshot());
  await app.run(`${HELPERS}
    press(await wait('[data-testid="external-editor-original"]'));
  `);
  const first = await untilFile(record);
  assert.equal(first.trim(), join(shoot, 'IMG_0001.jpg'), 'the editor gets the photo itself');
  rmSync(record);
  // The guide card names the editor that opened, and closes with its button.
  const guide = await app.run(`${HELPERS}
    const card = await wait('[data-testid="external-editor-hud"]', 10000);
    return card.textContent;
  `);
  assert.match(guide, /Opened in Test Editor/);
  assert.match(guide, /Save over the same file with Ctrl\+S/);
  writeFileSync(join(screenshots, 'external-editor-guide.png'), await app.screenshot());
  await app.run(`${HELPERS}
    press(await wait('[data-testid="external-editor-hud-dismiss"]'));
    const end = Date.now() + 3000;
    while (document.querySelector('[data-testid="external-editor-hud"]') && Date.now() < end) await sleep(50);
    if (document.querySelector('[data-testid="external-editor-hud"]')) throw new Error('the guide card stays open');
  `);

  // Again, with a copy: a 16-bit TIFF beside the project joins the library and goes to the editor.
  const copied = await app.run(`${HELPERS}
    ctrlE();
    press(await wait('[data-testid="external-editor-copy"]', 10000));
    const end = Date.now() + 30000;
    while (Date.now() < end && document.querySelector('[data-testid="library-count"]')?.textContent !== '4') await sleep(100);
    return document.querySelector('[data-testid="library-count"]')?.textContent;
  `);
  assert.equal(copied, '4', 'the edited copy joins the library');
  const second = await untilFile(record);
  assert.equal(second.trim(), join(home, 'Live Edited', 'IMG_0001-edited.tif'), 'the editor gets the copy');
  writeFileSync(join(screenshots, 'external-editor-copy.png'), await app.screenshot());
  console.log('live sync e2e: passed');
  await app.stop();
  process.exit(0);
} catch (error) {
  console.error(error);
  try {
    if (app) writeFileSync(join(screenshots, 'live-sync-failure.png'), await app.screenshot());
  } catch {
    // no screenshot
  }
  if (app) await app.stop().catch(() => undefined);
  process.exit(1);
}
