// node run-in-app.mjs FILE.js: starts the application, waits for the main window, runs FILE.js
// in the page as the body of an async function (with `invoke(cmd, args)` in scope), prints the
// returned value as JSON and exits (1 when the script threw).
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, defaultBinary } from './app-driver.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const file = process.argv[2];
if (!file) {
  console.error('usage: tools/run-in-app FILE.js');
  process.exit(2);
}
const body = readFileSync(file, 'utf8');
const env = process.env.CORVANE_WITH_SPLASH === '1' ? {} : { FOLIOHARBOR_SKIP_SPLASH: '1' };
const app = new App({ binary: defaultBinary(root), env });
let status = 0;
try {
  await app.start();
  await app.waitForMainWindow();
  const value = await app.run(body);
  process.stdout.write(`${JSON.stringify(value)}\n`);
} catch (error) {
  console.error(String(error && error.message ? error.message : error));
  status = 1;
} finally {
  await app.stop();
}
process.exit(status);
