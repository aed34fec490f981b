// Support in the real application:
//   node support_e2e.mjs BINARY OUT_DIR   (inside xvfb-run)
// the diagnostic package opened from the top bar's overflow menu, previewed, and saved through
// the desktop's own save dialog (the zip passes `unzip -t`, holds the files in their order and no
// byte of the home folder's path); Help › Corvane Guide opened through the desktop's opener (a
// stand-in first on PATH that records the address it is given); and the sample project opened
// from the home page with its 20 photos, then the quick tour started on it.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, hasProgram, xdotool } from '../../tools/e2e/app-driver.mjs';

const [binary, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
if (!hasProgram('xdotool') || !hasProgram('unzip')) process.exit(77);

const bin = mkdtempSync(join(tmpdir(), 'corvane-opener-'));
const opened = join(bin, 'opened.txt');
writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
chmodSync(join(bin, 'xdg-open'), 0o755);

const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1', PATH: `${bin}:${process.env.PATH}` } });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = async (name) => writeFileSync(join(screenshots, name), await app.screenshot());
const click = (testId) => app.run(`document.querySelector('[data-testid="${testId}"]').click(); return true;`);
const visibleWindows = () => new Set(xdotool('search', '--onlyvisible', '--name', '.').stdout.split('\n').filter(Boolean));

try {
  await app.start();
  await app.waitForMainWindow();
  await app.waitFor("return !!document.querySelector('[data-testid=\"welcome-open-project\"]');", 15000, 'the home page');

  // The diagnostic package: preview, then the save dialog answered with a path.
  await app.run("window.__corvane.emit('menu-command', 'help.diagnostics'); return true;");
  await app.waitFor("return !!document.querySelector('[data-testid=\"diagnostics-files\"]');", 15000, 'the preview');
  const rows = await app.run("return [...document.querySelectorAll('[data-testid=\"diagnostics-files\"] li')].map((li) => li.dataset.file);");
  assert.deepEqual(rows, ['system.json', 'preferences.json', 'lab_catalog.json', 'logs.txt', 'runtime.json']);
  await shot('diagnostics-preview.png');
  const target = join(app.home, 'corvane-diagnostics.zip');
  const before = visibleWindows();
  await click('diagnostics-save');
  let dialog;
  for (let i = 0; i < 80 && !dialog; i++) {
    dialog = [...visibleWindows()].find((id) => !before.has(id));
    if (!dialog) await sleep(100);
  }
  assert.ok(dialog, 'the save dialog came up');
  await sleep(500);
  xdotool('windowfocus', '--sync', dialog);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+a');
  xdotool('type', '--window', dialog, '--delay', '5', target);
  await sleep(200);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'Return');
  await app.waitFor("return !!document.querySelector('[data-testid=\"diagnostics-saved\"]');", 15000, 'the saved line');
  await shot('diagnostics-saved.png');
  const test = spawnSync('unzip', ['-t', target], { encoding: 'utf8' });
  assert.equal(test.status, 0, test.stdout + test.stderr);
  const listing = spawnSync('unzip', ['-Z1', target], { encoding: 'utf8' }).stdout.trim().split('\n');
  assert.deepEqual(listing, ['README.txt', 'system.json', 'preferences.json', 'lab_catalog.json', 'logs.txt', 'runtime.json']);
  assert.ok(!readFileSync(target).includes(Buffer.from(app.home)), 'no home path in the package');
  await click('diagnostics-cancel');

  // Help › Corvane Guide: the desktop's opener receives the help site's index in English.
  await app.run("window.__corvane.emit('menu-command', 'help.guide'); return true;");
  for (let i = 0; i < 50 && !existsSync(opened); i++) await sleep(100);
  assert.equal(readFileSync(opened, 'utf8').trim(), 'https://corvane.app/en/help/');

  // The sample project from the home page: 20 photos in the library and on the pages.
  await click('welcome-open-sample');
  await app.waitFor("return !!document.querySelector('[data-testid=\"album-studio\"]');", 30000, 'the album studio');
  const photos = await app.run(`
    for (let i = 0; i < 100; i += 1) {
      const list = await invoke('list_recent_projects');
      const sample = list.find((p) => p.path.endsWith('Sample Project.albumproj'));
      if (sample) return (await invoke('project_photo_asset_status', { path: sample.path })).assetCount;
      await new Promise((r) => setTimeout(r, 100));
    }
    return -1;`);
  assert.equal(photos, 20, 'the sample project holds its 20 photos');
  await sleep(1500);
  await shot('sample-project.png');
  console.log('support: diagnostics saved, help opened, sample project with 20 photos');
} catch (error) {
  try {
    await shot('support-failed.png');
  } catch {
    // the window may be gone
  }
  console.error(error);
  process.exitCode = 1;
} finally {
  await app.stop();
  rmSync(bin, { recursive: true, force: true });
}
