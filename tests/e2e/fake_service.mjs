// The fake gallery and account service for the real-app scenarios: started on a port of its
// own with a fresh state folder, and a signed-in session seeded as a sign-in would leave it (the
// private keyring of with_keyring.sh holds it, the fake knows it).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Starts build/bin/corvane-fake-service; answers { child, base } once it listens. */
export async function startFakeService(buildDir, prefix = 'corvane-fake-') {
  const state = mkdtempSync(join(tmpdir(), prefix));
  const child = spawn(join(buildDir, 'bin', 'corvane-fake-service'), ['--port', '0', '--state', state], { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0].replace('listening ', '').trim());
    });
    child.on('exit', () => reject(new Error('the fake service did not start')));
  });
  return { child, base };
}

/** Stores `value` in the keyring as the program's item `account`. */
export function storeSecret(account, value) {
  const stored = spawnSync('secret-tool', ['store', '--label', `com.corvane.mac ${account}`, 'service', 'com.corvane.mac', 'account', account], {
    input: value,
    encoding: 'utf8',
  });
  assert.equal(stored.status, 0, stored.stderr);
}

/** The session `token` of account `accountId`, in the keyring and known to the fake at `base`. */
export async function seedSession(base, token, accountId = 'acct_1') {
  storeSecret('account-session', token);
  storeSecret('account-id', accountId);
  const response = await fetch(`${base}/__fake/account/settings`, { method: 'POST', body: JSON.stringify({ session: token }) });
  assert.ok(response.ok, `the fake takes the session: ${response.status}`);
}
