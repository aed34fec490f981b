// The analysis estimate after a run in the real application:
//   node analysis_speed_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// The sample project opened from the home page and its photos analysed from the library's More
// menu; Analyze Photos asked again as soon as the run has ended (its detailed face scan may go
// on) names the speed this computer measured; File › Add Photo Folder…, chosen in the native
// menu bar and answered in the desktop's dialog, adds three photos, and the estimate for all of
// them still names that speed and agrees with it. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, UNTIL_VALUE } from '../../tools/e2e/page-helpers.mjs';
import { answerFileDialog, menuKeys } from './desktop_dialogs.mjs';
import { makeShoot } from './generated_photos.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
if (!hasProgram('xdotool')) process.exit(77);
const HELPERS = `${PAGE_HELPERS}${UNTIL_VALUE}`;
const ADDED = 3;

// The File menu's items, from the menu bar's description.
const source = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const fileMenu = JSON.parse(readFileSync(join(source, 'resources', 'menuBar.json'), 'utf8')).menus.find((m) => m.id === 'mn1.file');
const fileItems = fileMenu.items.map((item) => item.id).filter(Boolean);

// The estimate dialog from the library's More menu: its text, then Cancel.
const ESTIMATE = `${HELPERS}
  press(await wait('[data-testid="library-more-trigger"]'));
  press(await wait('[data-testid="analyze-photos-button"]:not([disabled])'));
  const dialog = await wait('[data-testid="confirm-dialog"]');
  const text = dialog.querySelector('[data-testid="confirm-dialog-message"]').textContent;
  const at = Date.now();
  press(await wait('[data-testid="confirm-dialog-cancel"]'));
  await gone('[data-testid="confirm-dialog"]');
  return { text, at };
`;

// The speed an estimate names, and whether its time agrees with it for `count` photos.
function measured(estimate, count) {
  const speed = estimate.match(/Measured speed: about ([\d.]+) photos? per second\./);
  assert.ok(speed, `the estimate names the measured speed: ${estimate}`);
  const rate = Number(speed[1]);
  assert.ok(rate > 0, `a measured speed above 0: ${estimate}`);
  assert.doesNotMatch(estimate, /first guess/, 'the estimate is no longer a first guess');
  // The shown speed is rounded to a tenth; the time comes from the unrounded one.
  const [fast, slow] = [count / (rate + 0.05), count / Math.max(0.01, rate - 0.05)];
  const seconds = estimate.match(new RegExp(`^${count} photos take about (\\d+) seconds? on this computer\\.`));
  const minutes = estimate.match(new RegExp(`^${count} photos take about (\\d+) minutes? on this computer\\.`));
  assert.ok(seconds || minutes, `the estimate gives a time for ${count} photos: ${estimate}`);
  if (seconds) assert.ok(Number(seconds[1]) >= Math.floor(fast) && Number(seconds[1]) <= Math.ceil(slow) + 1, `the time agrees with the speed: ${estimate}`);
  else assert.ok(Number(minutes[1]) >= Math.floor(fast / 60) && Number(minutes[1]) <= Math.ceil(slow / 60), `the time agrees with the speed: ${estimate}`);
  return rate;
}

let app;
let status = 0;
try {
  app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
  await app.open();
  const more = join(app.home, 'more');
  makeShoot(more, imageTool, ADDED, () => [480, 320]);

  const count = await app.run(`${HELPERS}
    press(await wait('[data-testid="welcome-open-sample"]', 30000));
    await wait('[data-testid="album-studio"]', 60000);
    const shown = await until(() => Number(document.querySelector('[data-testid="library-count"]')?.textContent) || null, 'the sample photos in the library', 60000);
    await steady();
    return shown;
  `);
  assert.ok(count > 0, 'the sample project shows its photos');

  const { text: first } = await app.run(ESTIMATE);
  console.log(`before a run: ${first}`);
  assert.match(first, /first guess/, 'nothing was measured before the first run');

  // The run, started from the estimate; it has ended once the badge counts every photo
  // analysed (or tells of the detailed scan that follows) and offers no Stop.
  const run = await app.run(`${HELPERS}
    press(await wait('[data-testid="library-more-trigger"]'));
    press(await wait('[data-testid="analyze-photos-button"]:not([disabled])'));
    const started = Date.now();
    await confirmed('[data-testid="confirm-dialog-confirm"]', '[data-testid="confirm-dialog"]');
    const badge = () => textOf('[data-testid="analysis-badge"]') ?? '';
    const ended = () => !document.querySelector('[data-testid="analysis-stop"]') &&
      (/Analysis: ${count} of ${count}/.test(badge()) || /Scanning faces in detail/.test(badge()));
    await until(() => ended() || textOf('[data-testid="analysis-error"]'), 'the end of the run', 240000);
    return { started, seconds: (Date.now() - started) / 1000, badge: badge(), error: textOf('[data-testid="analysis-error"]') };
  `);
  console.log(`the run: ${JSON.stringify(run)}`);
  assert.equal(run.error, null, 'the run ended without an error');

  const scanning = await app.run(`return /Scanning faces in detail/.test(document.querySelector('[data-testid="analysis-badge"]')?.textContent ?? '');`);
  const { text: after, at } = await app.run(ESTIMATE);
  console.log(`after the run (detailed scan ${scanning ? 'running' : 'ended'} before the estimate): ${after}`);
  const rate = measured(after, count);
  // Measured within the time from the run's start to the estimate: no slower than that.
  const within = (at - run.started) / 1000;
  assert.ok(rate >= count / within - 0.05, `the speed is the run's: ${rate} photos/s, ${count} photos analysed within ${within} s`);

  // File › Add Photo Folder… in the native menu bar: F10 opens the first menu, Right the File
  // menu, Down reaches its first item that can be chosen; only Add Photo Folder… can be now.
  const enabled = Object.fromEntries(fileItems.map((id) => [id, id === 'file.addFolder']));
  await app.steady('the library after the run');
  await app.run(`return invoke('sync_menu_state', { state: { enabled: ${JSON.stringify(enabled)} } });`);
  await answerFileDialog(
    app,
    () => menuKeys(['F10', 'Right', 'Down', 'Return']),
    more,
    `return document.querySelector('[data-testid="library-count"]')?.textContent === '${count + ADDED}';`,
    `return document.querySelector('[data-testid="library-count"]')?.textContent;`,
    'Add Photo Folder…',
    screenshots,
  );
  await app.steady('the library with the added photos');

  const { text: added } = await app.run(ESTIMATE);
  console.log(`with ${ADDED} photos added: ${added}`);
  const kept = measured(added, count + ADDED);
  writeFileSync(join(screenshots, 'analysis-estimate-measured.png'), await app.screenshot());
  console.log(`analysis speed: passed (${count} photos analysed in ${run.seconds.toFixed(1)} s; the next estimates name ${rate} and ${kept} photos per second)`);
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  if (app) writeFileSync(join(screenshots, 'analysis-speed-failed.png'), await app.screenshot().catch(() => Buffer.alloc(0)));
  status = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
process.exit(status);
