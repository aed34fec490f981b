// Culling-data sharing in the real application, against the fake culling-data service and a
// private Secret Service:
//   node sharing_e2e.mjs BINARY BUILD_DIR   (under an Xvfb and with_keyring.sh)
// the home page's invitation, the consent dialog opened from it, the preview over it, consent;
// then a finished shoot prepared in the data folder is uploaded at the next start, sharing is
// switched off in the settings card and what was sent is deleted.
// Screenshots go to BUILD_DIR/screenshots/sharing. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS as HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, buildDir] = process.argv.slice(2);
const screenshots = join(buildDir, 'screenshots', 'sharing');
mkdirSync(screenshots, { recursive: true });
if (!hasProgram('WebKitWebDriver') || !process.env.DBUS_SESSION_BUS_ADDRESS) process.exit(77);

const fake = spawn(join(buildDir, 'bin', 'corvane-fake-t1'), ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve, reject) => {
  let text = '';
  fake.stdout.on('data', (chunk) => {
    text += chunk;
    if (text.includes('\n')) resolve(text.split('\n')[0].replace('listening ', '').trim());
  });
  fake.on('exit', () => reject(new Error('the fake service did not start')));
});
const requests = async () => (await fetch(`${base}/__fake/requests`)).json();
const count = async (method) => (await requests()).filter((r) => r.method === method).length;

const HOUR = 3600000;
const env = { FOLIOHARBOR_SKIP_SPLASH: '1', CORVANE_T1_URL: base };
let app = new App({ binary, env });
const data = join(app.home, '.local', 'share', 'com.corvane.mac');
const stateFile = join(data, 't1', 'state.json');

// A finished shoot: opened two days ago, 60 frames reviewed, its last decision 13 hours ago.
const key = '00112233445566778899aabb';
const culling = join(data, 'culling');
mkdirSync(culling, { recursive: true });
const opened = Date.now() - 48 * HOUR;
const frames = Array.from({ length: 60 }, (_, i) => ({ name: `Smith_Wedding_${i}.CR3`, key: i.toString(16).padStart(24, '0') }));
writeFileSync(join(culling, `${key}.marks.json`), JSON.stringify({ version: 1, openedMs: opened, reviewed: frames.map((f) => f.name), reviewSeconds: 1800 }));
const lines = frames.map((f, i) => JSON.stringify({ atMs: opened + i * 4000, action: i % 5 ? 'keep' : 'reject', value: null, view: 'loupe', frame: f.key }));
lines.push(JSON.stringify({ atMs: Date.now() - 13 * HOUR, action: 'rating', value: 4, view: 'grid', frame: frames[0].key }));
const log = join(culling, `${key}.decisions.jsonl`);
writeFileSync(log, lines.join('\n') + '\n');
const modified = (Date.now() - 13 * HOUR) / 1000;
utimesSync(log, modified, modified);

const shot = async (name) => writeFileSync(join(screenshots, name), await app.screenshot());
const click = (testId) => app.run(`${HELPERS} press(await wait('[data-testid="${testId}"]')); return true;`);
const present = (testId, ms = 15000) => app.waitFor(`return !!document.querySelector('[data-testid="${testId}"]');`, ms, testId);
const absent = (testId, ms = 15000) => app.waitFor(`return !document.querySelector('[data-testid="${testId}"]');`, ms, `${testId} gone`);
const openPrivacy = () =>
  app.run(`${HELPERS}
    window.__corvane.emit('menu-command', 'app.preferences');
    press(await wait('[data-testid="settings-section-privacyData"]'));
    return true;`);

let failed = false;
try {
  await app.open();
  // The invitation: the home page asked the service's status.
  await present('home-contribute');
  await shot('invitation.png');
  assert.equal(await count('GET'), 1, 'one status request');
  assert.equal(await count('PUT'), 0, 'nothing sent without consent');

  // The consent dialog opened from the invitation, the preview over it.
  await click('home-contribute-what');
  await present('t1-consent');
  await shot('consent.png');
  await click('t1-consent-details');
  await present('t1-preview-frames');
  await click('t1-preview-raw-toggle');
  const raw = await app.run(`return document.querySelector('[data-testid="t1-preview-raw"]').textContent;`);
  assert.ok(!raw.includes('Smith') && !raw.includes(key), 'no name or key in the preview');
  await shot('preview.png');
  await click('t1-preview-close');
  await absent('t1-preview');
  await click('t1-consent-accept');
  await absent('t1-consent');
  await absent('home-contribute');
  const state = readFileSync(stateFile, 'utf8');
  assert.ok(state.includes('"consent"') && !state.includes('token') && !state.includes('salt'), state);

  // As if consent was given three days ago: the shoot counts, and the next start uploads it.
  const record = JSON.parse(state);
  record.sinceMs = Date.now() - 72 * HOUR;
  writeFileSync(stateFile, JSON.stringify(record));
  await app.stop({ keepHome: true });
  const home = app.home;
  app = new App({ binary, env, home });
  await app.open();
  const deadline = Date.now() + 20000;
  while ((await count('PUT')) === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
  const put = (await requests()).find((r) => r.method === 'PUT');
  assert.ok(put, 'the shoot was sent');
  assert.match(put.path, /^\/v1\/t1\/shoots\/[0-9a-f]{24}\/parts\/0$/);
  assert.ok(!put.body.includes('Smith') && !put.body.includes(key));

  // The settings card: sent, then switched off, then what was sent deleted.
  await openPrivacy();
  await app.waitFor(`return document.querySelector('[data-testid="t1-card-line"]')?.dataset.line === 'sent';`, 15000, 'the sent line');
  await shot('card.png');
  await click('t1-card-switch');
  await app.waitFor(`return document.querySelector('[data-testid="t1-card-switch"]')?.checked === false;`, 15000, 'sharing off');
  await click('t1-card-delete');
  await present('t1-delete-confirm');
  await shot('delete-confirm.png');
  await click('t1-delete-go');
  await app.waitFor(`return document.querySelector('[data-testid="t1-card-line"]')?.dataset.line === 'deleted';`, 15000, 'deleted');
  assert.equal(await count('DELETE'), 1);
  await shot('deleted.png');
  console.log('sharing scenario passed');
} catch (error) {
  failed = true;
  console.error(error);
  try {
    await shot('failure.png');
  } catch {
    // no window to take
  }
} finally {
  await app.stop();
  fake.kill();
}
process.exit(failed ? 1 : 0);
