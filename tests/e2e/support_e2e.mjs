// Support in the real application:
//   node support_e2e.mjs BINARY OUT_DIR   (under an Xvfb)
// the diagnostic package opened from the top bar's overflow menu, previewed, and saved through
// the desktop's own save dialog (the zip passes `unzip -t`, holds the files in their order and no
// byte of the home folder's path); Help › Corvane Guide opened through the desktop's opener (a
// stand-in first on PATH that records the address it is given); and the sample project opened
// from the home page with its 20 photos, then the quick tour walked on it step by step; the
// earlier edition's data folder brought over at start; and Check for Updates in the About pane
// against a feed on this computer (tests/support/update_feed.py).
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { answerSaveDialog } from './desktop_dialogs.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
if (!hasProgram('xdotool') || !hasProgram('unzip')) process.exit(77);

const bin = mkdtempSync(join(tmpdir(), 'corvane-opener-'));
const opened = join(bin, 'opened.txt');
writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
chmodSync(join(bin, 'xdg-open'), 0o755);

// The update feed, with a newer version than the installed one.
const feedDir = mkdtempSync(join(tmpdir(), 'corvane-feed-'));
const feedLog = join(feedDir, 'requests.txt');
writeFileSync(join(feedDir, 'manifest.json'), JSON.stringify({ version: '99.0.0', notes: 'A test release.', url: 'http://127.0.0.1:1/p.tar', signature: 'x' }));
const feed = spawn('python3', [join(dirname(fileURLToPath(import.meta.url)), '../support/update_feed.py'), feedDir, feedLog], { stdio: ['ignore', 'pipe', 'inherit'] });
const feedPort = await new Promise((resolve, reject) => {
  feed.stdout.once('data', (chunk) => resolve(Number(String(chunk).trim())));
  feed.once('exit', () => reject(new Error('the update feed did not start')));
});

const app = new App({
  binary,
  env: { FOLIOHARBOR_SKIP_SPLASH: '1', PATH: `${bin}:${process.env.PATH}`, CORVANE_UPDATE_URL: `http://127.0.0.1:${feedPort}/manifest.json` },
});
// The earlier edition's data folder, with a file that names its own folder.
const oldData = join(app.home, '.local/share/com.folioharbor.desktop');
const newData = join(app.home, '.local/share/com.corvane.mac');
mkdirSync(join(oldData, 'notes'), { recursive: true });
writeFileSync(join(oldData, 'notes/where.txt'), `${oldData}/wedding.albumproj\n`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = async (name) => writeFileSync(join(screenshots, name), await app.screenshot());
const click = (testId) => app.run(`${PAGE_HELPERS} (await wait('[data-testid="${testId}"]')).click(); return true;`);

try {
  await app.open();
  await app.waitFor("return !!document.querySelector('[data-testid=\"welcome-open-project\"]');", 15000, 'the home page');

  // The earlier edition's data came over at start, its stored path rewritten, the old folder kept.
  assert.equal(readFileSync(join(newData, 'notes/where.txt'), 'utf8'), `${newData}/wedding.albumproj\n`);
  assert.equal(JSON.parse(readFileSync(join(newData, 'migration.json'), 'utf8')).result, 'copied');
  assert.equal(readFileSync(join(oldData, 'notes/where.txt'), 'utf8'), `${oldData}/wedding.albumproj\n`);

  // The diagnostic package: preview, then the save dialog answered with a path.
  await app.run("window.__corvane.emit('menu-command', 'help.diagnostics'); return true;");
  await app.waitFor("return !!document.querySelector('[data-testid=\"diagnostics-files\"]');", 15000, 'the preview');
  const rows = await app.run("return [...document.querySelectorAll('[data-testid=\"diagnostics-files\"] li')].map((li) => li.dataset.file);");
  assert.deepEqual(rows, ['system.json', 'preferences.json', 'lab_catalog.json', 'logs.txt', 'runtime.json']);
  await shot('diagnostics-preview.png');
  const target = join(app.home, 'corvane-diagnostics.zip');
  await answerSaveDialog(app, `${PAGE_HELPERS} (await wait('[data-testid="diagnostics-save"]')).click(); return true;`, target, 'Save Diagnostics');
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
  for (const end = Date.now() + 20000; !existsSync(opened) && Date.now() < end; ) await sleep(100);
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
  await app.steady('the sample project shown');
  await shot('sample-project.png');

  // The quick tour on the sample album: four steps, each card on its own part of the studio.
  await app.run("window.__corvane.emit('menu-command', 'help.quickTour'); return true;");
  await app.waitFor("return !!document.querySelector('[data-testid=\"tour-card\"]');", 15000, 'the tour');
  const tourTargets = ['photo-toolbar', 'auto-flow-button', 'spread-stage-container', 'topbar-export'];
  for (let step = 1; step <= 4; step += 1) {
    await app.waitFor(`return document.querySelector('[data-testid="tour-card"]')?.dataset.tourStep === '${step}';`, 20000, `tour step ${step}`);
    const seen = await app.run(`
      const progress = document.querySelector('[data-testid="tour-progress"]').textContent;
      const target = document.querySelector('[data-testid="${tourTargets[step - 1]}"]');
      const highlight = document.querySelector('[data-testid="tour-highlight"]');
      return { progress, target: !!target, highlight: !!highlight };`);
    assert.ok(seen.progress.includes(String(step)) && seen.progress.includes('4'), `step ${step}: ${seen.progress}`);
    if (seen.target) assert.ok(seen.highlight, `step ${step} outlines its target`);
    await shot(`tour-step-${step}.png`);
    await click(step < 4 ? 'tour-next' : 'tour-finish');
  }
  await app.waitFor("return !document.querySelector('[data-testid=\"interactive-tour\"]');", 20000, 'the tour closed');

  // Check for Updates in the About pane against the feed on this computer. A build without a
  // signing key refuses before it asks anything; a signed build would offer 99.0.0.
  await app.run("window.__corvane.emit('menu-command', 'app.checkUpdates'); return true;");
  await app.waitFor("return !!document.querySelector('[data-testid=\"updater-panel\"]');", 10000, 'the About pane');
  await click('preferences-update-check');
  await app.waitFor(
    "const s = document.querySelector('[data-testid=\"updater-status\"]')?.dataset.state; return s === 'error' || s === 'offered' || s === 'upToDate';",
    30000,
    'the check',
  );
  const check = await app.run("const s = document.querySelector('[data-testid=\"updater-status\"]'); return { state: s.dataset.state, text: s.textContent };");
  await app.steady('the check shown');
  await shot('update-check.png');
  const asked = existsSync(feedLog) ? readFileSync(feedLog, 'utf8') : '';
  if (check.state === 'error') {
    assert.ok(check.text.startsWith('The update check couldn’t start.'), check.text);
    assert.equal(asked, '', 'a build without a key asks no feed');
  } else {
    assert.equal(check.state, 'offered', check.text);
    assert.ok(asked.includes('/manifest.json'));
    await app.waitFor("return !!document.querySelector('[data-testid=\"update-prompt\"]');", 20000, 'the update prompt');
    await shot('update-prompt.png');
  }
  console.log(`support: diagnostics saved, help opened, sample project with 20 photos, tour walked, update check ${check.state}`);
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
  feed.kill();
  rmSync(bin, { recursive: true, force: true });
  rmSync(feedDir, { recursive: true, force: true });
}
