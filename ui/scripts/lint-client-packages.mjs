// Lints the scripts of the offline pages (resources/client_packages) with their own config:
// they are plain scripts in the oldest browser dialect, not part of the interface's bundle.
import { ESLint } from 'eslint';
import { resolve } from 'node:path';

const dir = resolve(import.meta.dirname, '..', '..', 'resources', 'client_packages');
const eslint = new ESLint({ cwd: dir, overrideConfigFile: resolve(dir, 'eslint.config.js') });
const results = await eslint.lintFiles(['*.js']);
const formatter = await eslint.loadFormatter('stylish');
const text = await formatter.format(results);
if (text) console.log(text);
const problems = results.reduce((sum, r) => sum + r.errorCount + r.warningCount, 0);
if (results.length === 0) {
  console.error('no offline page scripts found in', dir);
  process.exit(1);
}
process.exit(problems > 0 ? 1 : 0);
