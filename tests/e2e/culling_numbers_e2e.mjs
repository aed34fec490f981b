// The shoots home's numbers and the learned culling data in the real application:
//   node culling_numbers_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// Three shoots in the recent list. One is opened from the shoots home, measured and culled by
// keys, another only measured; with the first open again, both rows on the shoots home read
// the numbers they read while open. Settings › Privacy shows the examples culling keeps and Reset… forgets them, on
// disk too. A third shoot is killed while it is measured: after the restart its row holds the
// numbers of the frames measured before the kill, not those of its opening.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, UNTIL_VALUE } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { startWithHome, stopKeepingHome } from './project_start.mjs';
import { measured } from './culling_waits.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
if (!hasProgram('WebKitWebDriver')) process.exit(77);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const HELPERS = `${PAGE_HELPERS}${UNTIL_VALUE}
  const keyDown = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const text = (sel) => (document.querySelector(sel)?.textContent ?? '');
  const row = (name) => [...document.querySelectorAll('[data-testid="shoots-row"]')].find((r) => r.querySelector('strong')?.textContent === name);
  const numbers = () =>
    [...document.querySelectorAll('.shoots-numbers > div')].map((d) => d.querySelector('dt').textContent + ' ' + d.querySelector('dd').textContent).join(' · ');
  const chooseShoot = async (name) => {
    const r = await until(() => row(name), 'the row of ' + name);
    r.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    await until(() => text('[data-testid="shoots-summary"] h1') === name, 'the summary of ' + name);
  };
  const toHome = async () => {
    press(await wait('[data-testid="cull-shoots-button"]'));
    await wait('[data-testid="culling-home"]');
  };
`;

/** Every file named `name` under `folder`. */
function findAll(folder, name, out = []) {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry);
    if (statSync(path).isDirectory()) findAll(path, name, out);
    else if (entry === name) out.push(path);
  }
  return out;
}

async function shot(app, name) {
  writeFileSync(join(screenshots, `${name}.png`), await app.screenshot());
}

let app;
try {
  app = new App({ binary, env });
  await app.open();
  const folder = (name) => join(app.home, name);
  makeShoot(folder('Meadow'), imageTool, 16, () => [480, 320]);
  makeShoot(folder('Garden'), imageTool, 4, () => [480, 320]);
  makeShoot(folder('Harbour'), imageTool, 160, () => [1600, 1067]);
  // The three shoots enter the recent list through a first opening each.
  await app.run(`
    for (const name of ['Harbour', 'Garden', 'Meadow']) {
      await invoke('cull_open_folder', { folder: ${JSON.stringify(app.home)} + '/' + name });
      await invoke('cull_close');
    }`);
  let home = await stopKeepingHome(app);

  // Meadow opened from the shoots home, measured and culled by keys.
  app = await startWithHome({ binary, env, home });
  await app.run(`${HELPERS}
    press(await wait('[data-testid="home-cull-all"]', 30000));
    await wait('[data-testid="culling-home"]');
    await chooseShoot('Meadow');
    press(await wait('[data-testid="shoots-open"]'));`);
  await measured(app);
  const live = await app.run(`${HELPERS}
    for (const k of ['x', 'ArrowRight', 'x', 'ArrowRight', 'p', 'ArrowRight', 'u']) {
      keyDown(k);
      await steady();
    }
    await steady();
    await toHome();
    await chooseShoot('Meadow');
    return numbers();`);
  console.log(`Meadow while open: ${live}`);
  assert.match(live, /Rejected [1-9]/, 'the rejected frames count while the shoot is open');

  // Garden opened next and only measured; then Meadow again: both rows read what they read
  // while their shoot was open.
  const gardenLive = await app.run(`${HELPERS}
    await chooseShoot('Garden');
    press(await wait('[data-testid="shoots-open"]'));
    await wait('[data-testid="culling-workspace"]');
    await until(() => !document.querySelector('[data-testid="cull-progress"]'), 'the end of measuring Garden', 60000);
    await toHome();
    await chooseShoot('Garden');
    return numbers();`);
  console.log(`Garden while open: ${gardenLive}`);
  const rows = await app.run(`${HELPERS}
    await chooseShoot('Meadow');
    press(await wait('[data-testid="shoots-open"]'));
    await wait('[data-testid="culling-workspace"]');
    await toHome();
    await chooseShoot('Meadow');
    const meadow = numbers();
    await chooseShoot('Garden');
    return { meadow, garden: numbers() };`);
  console.log(`with Meadow open again: Meadow ${rows.meadow}; Garden ${rows.garden}`);
  await shot(app, 'shoots-home-numbers');
  assert.equal(rows.garden, gardenLive, 'one set of numbers for a shoot measured to the end, wherever it is seen');
  assert.equal(rows.meadow, live, 'one set of numbers for a culled shoot, wherever it is seen');

  // Settings › Privacy: what culling keeps, and Reset… forgets it.
  const learnedFile = () => findAll(app.home, 'learned.json')[0];
  assert.match(readFileSync(learnedFile(), 'utf8'), /"examples":\{/, 'the marks left training examples');
  const stored = await app.run(`${HELPERS}
    window.__corvane.emit('menu-command', 'app.preferences');
    press(await wait('[data-testid="settings-section-privacyData"]', 20000));
    await until(() => text('[data-testid="preferences-learned-state"]') !== '', 'the learned data', 20000);
    // The section shows a first text before the stored examples are read.
    await steady();
    return { state: text('[data-testid="preferences-learned-state"]'), reset: !document.querySelector('[data-testid="preferences-learned-reset"]').disabled };`);
  console.log(`learned data: "${stored.state}"`);
  assert.match(stored.state, /\d+ examples? from 1 shoot kept/, 'the examples and their shoot are shown');
  assert.equal(stored.reset, true, 'Reset… is offered while something is kept');
  await shot(app, 'privacy-learned');
  const forgotten = await app.run(`${HELPERS}
    press(await wait('[data-testid="preferences-learned-reset"]'));
    press(await wait('[data-testid="confirm-dialog-confirm"]'));
    await until(() => text('[data-testid="preferences-learned-state"]') === 'Nothing learned yet.', 'the reset', 20000);
    return document.querySelector('[data-testid="preferences-learned-reset"]').disabled;`);
  assert.equal(forgotten, true, 'nothing left to reset');
  assert.doesNotMatch(readFileSync(learnedFile(), 'utf8'), /"examples"/, 'the examples are gone from disk');

  // Harbour killed while it is measured.
  const killedAt = await app.run(`${HELPERS}
    press(await wait('[data-testid="settings-close"]'));
    await gone('[data-testid="settings-dialog"]');
    await chooseShoot('Harbour');
    press(await wait('[data-testid="shoots-open"]'));
    await wait('[data-testid="cull-progress"]', 20000);
    // A tenth of the shoot measured before the kill, however long the machine takes over it.
    const measuredSoFar = () => Number(/(\\d+) of \\d+/.exec(text('[data-testid="cull-progress"]'))?.[1] ?? 0);
    await until(() => measuredSoFar() >= 16, 'a tenth of Harbour measured', 120000).catch((error) => {
      throw new Error(error.message + ' (the status bar reads "' + text('[data-testid="cull-status"]') + '")');
    });
    return text('[data-testid="cull-progress"]');`);
  console.log(`Harbour killed at "${killedAt}"`);
  assert.notEqual(killedAt, '', 'Harbour still measured when the program is killed (make the shoot larger)');
  process.kill(app.pid, 'SIGKILL');
  home = await stopKeepingHome(app);

  app = await startWithHome({ binary, env, home });
  const reread = await app.run(`${HELPERS}
    press(await wait('[data-testid="home-cull-all"]', 30000));
    await wait('[data-testid="culling-home"]');
    await chooseShoot('Harbour');
    return { status: text('[data-testid="shoots-summary"] .shoots-pipeline li .cull-muted'), numbers: numbers() };`);
  console.log(`Harbour after the kill: ${reread.status} · ${reread.numbers}`);
  await shot(app, 'shoots-home-after-kill');
  const pending = Number(/(\d+) not analyzed/.exec(reread.status)?.[1] ?? 'NaN');
  assert.ok(pending < 160, `the frames measured before the kill count (${reread.status})`);
  assert.match(reread.numbers, /Picked [1-9]/, 'the verdicts of the frames measured before the kill count');
  console.log('culling numbers: passed');
} catch (error) {
  console.error(error);
  if (app) await shot(app, 'failure').catch(() => undefined);
  process.exitCode = 1;
} finally {
  if (app) await app.stop();
}
