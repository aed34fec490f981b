// The account in the real application, against the fake service with a stand-in browser:
//   node account_e2e.mjs BINARY BUILD_DIR   (under an Xvfb and with_keyring.sh)
// signed in from the Account tab of the settings (the stand-in browser, first on PATH, follows
// the start address back to the program's listener), the terms accepted, the name changed and a
// privacy notice set (both read back at the service), signed out (the keyring item gone), signed
// in again and the account deleted after the service asked for a second sign-in.
// Screenshots go to BUILD_DIR/screenshots/account. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { startFakeService } from './fake_service.mjs';
import { PAGE_HELPERS as HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, buildDir] = process.argv.slice(2);
const screenshots = join(buildDir, 'screenshots', 'account');
mkdirSync(screenshots, { recursive: true });
if (!hasProgram('curl') || !hasProgram('secret-tool') || !process.env.DBUS_SESSION_BUS_ADDRESS) process.exit(77);

// The fake service, on a port of its own.
const { child: fake, base } = await startFakeService(buildDir, 'corvane-account-fake-');
const fakePost = async (path, body) => assert.equal((await fetch(base + path, { method: 'POST', body: JSON.stringify(body) })).status, 200);
const requests = async () => (await fetch(`${base}/__fake/account/requests`)).json();
const count = async (method, path) => (await requests()).filter((r) => r.method === method && r.path === path).length;
const keyringToken = () =>
  spawnSync('secret-tool', ['lookup', 'service', 'com.corvane.mac', 'account', 'account-session'], { encoding: 'utf8' }).stdout.trim();

// The browser: follows the start address back to the program; legal pages are only fetched.
const bin = mkdtempSync(join(tmpdir(), 'corvane-browser-'));
writeFileSync(join(bin, 'xdg-open'), '#!/bin/sh\ncurl -s -L -o /dev/null "$1" &\n');
chmodSync(join(bin, 'xdg-open'), 0o755);

const sha = (c) => c.repeat(64);
await fakePost('/__fake/account/settings', {
  termsRequired: ['kullanim-kosullari', 'veri-isleme-sozlesmesi'].map((doc, i) => ({
    doc,
    version: '1.0',
    files: [{ lang: 'en', url: `/yasal/v1.0/en/${doc}`, sha256: sha(String(i)) }],
  })),
});

const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1', CORVANE_SERVICE_URL: base, PATH: `${bin}:${process.env.PATH}` } });
const shot = async (name) => writeFileSync(join(screenshots, name), await app.screenshot());
const waitState = (want, ms = 20000) =>
  app.waitFor(`return document.querySelector('[data-testid="preferences-account"]')?.dataset.state === '${want}';`, ms, `the account ${want}`);
const click = (testId) => app.run(`${HELPERS} press(await wait('[data-testid="${testId}"]')); return true;`);

let failed = false;
try {
  await app.open();
  await app.waitFor("return !!document.querySelector('[data-testid=\"welcome-open-project\"]');", 15000, 'the home page');
  await app.run(`${HELPERS}
    window.__corvane.emit('menu-command', 'app.preferences');
    press(await wait('[data-testid="settings-section-account"]'));
    return true;`);
  await waitState('signed_out');
  await shot('signed-out.png');

  // Sign in: the browser comes back, the terms screen asks for both documents.
  await click('account-section-sign-in');
  await waitState('active');
  assert.equal(keyringToken().length, 52, 'the session is in the keyring');
  await app.waitFor("return !!document.querySelector('[data-testid=\"terms-screen\"]');", 15000, 'the terms screen');
  await shot('terms.png');
  await click('terms-agree');
  await click('terms-accept');
  await app.waitFor("return !document.querySelector('[data-testid=\"terms-screen\"]');", 15000, 'the terms accepted');
  assert.equal(await count('POST', '/v1/account/terms'), 2);

  // The name, saved when the field is left, and a privacy notice saved after the pause.
  await app.run(`${HELPERS}
    const field = await wait('[data-testid="account-name"]:not([disabled])');
    field.focus();
    type(field, 'Grace Hopper');
    field.blur();
    return true;`);
  await app.waitFor(`return !!document.querySelector('[data-testid="account-email"]') && document.body.textContent.includes(${JSON.stringify('Saved')});`, 10000, 'the name saved');
  await app.run(`${HELPERS}
    type(await wait('[data-testid="account-client-notice-value"]'), 'https://studio.example/privacy');
    await wait('[data-testid="account-client-notice-status"]');
    return true;`);
  await app.waitFor(`return document.querySelector('[data-testid="account-client-notice-status"]')?.textContent === 'Saved';`, 10000, 'the notice saved');
  await shot('details.png');
  const patches = (await requests()).filter((r) => r.method === 'PATCH' && r.path === '/v1/account');
  assert.equal(patches.length, 2, 'one rename and one notice');

  // Sign out: the keyring item goes.
  await click('account-sign-out');
  await waitState('signed_out');
  assert.equal(keyringToken(), '', 'no session after signing out');

  // Sign in again, then delete: the service asks for a second sign-in once.
  await click('account-section-sign-in');
  await waitState('active');
  await fakePost('/__fake/account/settings', { reauth: 1 });
  await click('account-delete');
  await app.waitFor("return !!document.querySelector('[data-testid=\"confirm-dialog\"]');", 10000, 'the deletion question');
  await shot('delete-confirm.png');
  await click('confirm-dialog-confirm');
  await waitState('signed_out', 30000);
  assert.equal(await count('DELETE', '/v1/account'), 2, 'deleted after the second sign-in');
  assert.equal(keyringToken(), '');
  await shot('deleted.png');
  console.log('account scenario passed');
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
