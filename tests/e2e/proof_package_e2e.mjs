// The offline approval file in the real application:
//   node proof_package_e2e.mjs BINARY OUT_DIR   (under an Xvfb)
// the sample project opened from the home page; the export window switched to the offline
// approval file job; a title and a PIN typed, a bad PIN refused before any export; the size
// estimate waited for; "Create File" answered in the desktop's own save dialog with a path
// without its ending; then, outside the application, the written HTML file read back: its
// ".html" ending, the title, the PIN lock and the reply code the window shows. Last, the
// client's answer as the page composes it, pasted through the window's "Paste Client Reply":
// the sample album has no cover, and its notice must not call it changed. "Share…", pressed
// through the X server as a person would, leaves the file's path on the X clipboard and says so.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, hasProgram, mainWindowId, xdotool } from '../../tools/e2e/app-driver.mjs';
import { answerSaveDialog } from './desktop_dialogs.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
for (const tool of ['xdotool', 'xclip']) if (!hasProgram(tool)) process.exit(77);

const TITLE = 'Anna & Tom — Proof <1>';
const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shot = async (name) => writeFileSync(join(screenshots, name), await app.screenshot());
const page = (script) => app.run(`${PAGE_HELPERS}\n${script}`);

const clipboard = () => spawnSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8' }).stdout;
/** A pointer click through the X server: the clipboard takes a write only from a person's gesture. */
async function realClick(testId) {
  const at = await page(`const r = (await wait('[data-testid="${testId}"]:not([disabled])')).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  const window = mainWindowId();
  assert.ok(window, 'the main window is on screen');
  // The page sits at the bottom of the window, under the native bar.
  const height = Number(xdotool('getwindowgeometry', window).stdout.match(/Geometry: \d+x(\d+)/)[1]);
  const top = height - (await app.run('return window.innerHeight;'));
  xdotool('windowfocus', '--sync', window);
  xdotool('mousemove', '--window', window, String(at[0]), String(at[1] + top));
  await sleep(100);
  xdotool('click', '1');
}

// The JSON object that starts at `start` in the text, its strings and nesting followed.
function jsonAt(text, start) {
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '{' || c === '[') depth++;
    else if ((c === '}' || c === ']') && --depth === 0) return text.slice(start, i + 1);
  }
  throw new Error('no whole JSON object in the file');
}

try {
  await app.open();
  // The home page's empty list (and its sample button) gives way to "loading" while the recent
  // projects are read, so the button is pressed in the same step that finds it.
  await app.waitFor(
    "const b = document.querySelector('[data-testid=\"welcome-open-sample\"]'); if (!b) return false; b.click(); return true;",
    15000,
    'the home page',
  );
  await app.waitFor("return !!document.querySelector('[data-testid=\"album-studio\"]');", 30000, 'the album studio');

  // The export window on the approval file job; a three-digit PIN holds the file back.
  const held = await page(`
    // The window's screen may still be loading just after the studio shows: ask again until it opens.
    for (let i = 0; i < 20 && !document.querySelector('[data-testid="export-window"]'); i++) {
      window.__corvane.emit('menu-command', 'file.export');
      await steady();
    }
    await wait('[data-testid="export-window"]');
    press(await wait('[data-testid="export-job-proof"]'));
    await wait('[data-testid="proof-panel"]');
    type(await wait('[data-testid="proof-title"]'), ${JSON.stringify(TITLE)});
    type(await wait('[data-testid="proof-pin"]'), '042');
    await steady();
    return { disabled: document.querySelector('[data-testid="proof-create"]').disabled, alert: [...document.querySelectorAll('[data-testid="proof-panel"] [role="alert"]')].map((n) => n.textContent) };
  `);
  assert.deepEqual(held, { disabled: true, alert: ['The PIN must be exactly 4 digits.'] });

  // A valid PIN; the estimate of both formats comes back before the file is made.
  const estimate = await page(`
    type(await wait('[data-testid="proof-pin"]'), '0420');
    const end = Date.now() + 60000;
    for (;;) {
      const node = document.querySelector('[data-testid="proof-estimate"]');
      if (node?.dataset.status === 'ready') return { webp: textOf('[data-testid="proof-estimate-webp"]'), jpeg: textOf('[data-testid="proof-estimate-jpeg"]') };
      if (node?.dataset.status === 'failed') throw new Error('estimate failed: ' + node.textContent);
      if (Date.now() > end) throw new Error('no estimate: ' + node?.textContent);
      await sleep(100);
    }
  `);
  assert.match(estimate.webp, /^WebP: about [\d.,]+ (KB|MB)$/);
  assert.match(estimate.jpeg, /^JPEG: about [\d.,]+ (KB|MB)$/);
  await shot('proof-package-form.png');

  // "Create File", answered in the desktop's save dialog with a path that lacks ".html".
  const folder = join(app.home, 'Deliveries');
  mkdirSync(folder, { recursive: true });
  await answerSaveDialog(app, `${PAGE_HELPERS} (await wait('[data-testid="proof-create"]')).click(); return true;`, join(folder, 'anna-tom'), 'Create File');

  const outcome = await page(`
    const end = Date.now() + 120000;
    for (;;) {
      const error = document.querySelector('[data-testid="proof-error"]');
      if (error) throw new Error('export failed: ' + error.textContent);
      if (document.querySelector('[data-testid="proof-result"]')) break;
      if (Date.now() > end) throw new Error('no result: ' + textOf('[data-testid="export-window"]'));
      await sleep(100);
    }
    return { file: textOf('[data-testid="proof-result-file"]'), code: textOf('[data-testid="proof-result-code"]'), register: textOf('[data-testid="proof-result-register"]') };
  `);
  await shot('proof-package-done.png');
  const target = join(folder, 'anna-tom.html');
  assert.ok(existsSync(target), `${target} was written`);
  assert.match(outcome.file, /^Approval file written: anna-tom\.html \(/);
  assert.match(outcome.code, /^A1-[2-9A-HJKMNP-Z]{6}$/);
  assert.ok(outcome.register, 'the window says whether the code is kept');

  // "Share…": no share picker here, so the file is shown and its path copied.
  spawnSync('xclip', ['-selection', 'clipboard'], { input: 'before the share', stdio: ['pipe', 'ignore', 'ignore'] });
  await realClick('proof-share');
  const shareEnd = Date.now() + 10000;
  while (clipboard() !== target && Date.now() < shareEnd) await sleep(100);
  assert.equal(clipboard(), target, 'the clipboard holds the written file\'s path');
  // and the window says so, with the path.
  const shareNotice = await page(`return (await wait('[data-testid="proof-share-notice"]', 10000)).textContent;`);
  assert.equal(shareNotice, `Path copied: ${target}`, 'the window says the path was copied');
  await shot('proof-package-shared.png');

  const html = readFileSync(target, 'utf8');
  assert.ok(statSync(target).size > 10000, 'the file carries the pictures');
  assert.ok(html.includes('"format":"folioharbor.proofpackage"'), 'the manifest is in the file');
  // The title travels as data: "<" escaped in the data block, never as markup.
  assert.ok(html.includes(JSON.stringify(TITLE).replace(/</g, '\\u003c')), 'the title is in the manifest');
  assert.ok(!html.includes(TITLE), 'the title is not written as markup');
  assert.match(html, /"pin":\{"salt":"[0-9a-f]{8}","hash":"[0-9a-f]+"\}/);
  assert.ok(html.includes(`"label":"${outcome.code}"`), 'the file carries the code the window shows');

  // The client's answer, made by the script the page carries from the file's own manifest.
  const manifest = JSON.parse(jsonAt(html, html.indexOf('{"format":"folioharbor.proofpackage"')));
  assert.ok(manifest.spreads.length >= 2, 'the album has spreads to answer');
  assert.ok(!manifest.spreads.some((s) => s.cover), 'the sample album has no cover');
  const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../resources/client_packages/reply_message.js'), 'utf8');
  const CorvaneReply = new Function(`${source.slice(0, source.indexOf('export {'))}; return CorvaneReply;`)();
  const message = CorvaneReply.compose({
    kind: manifest.reply.kind,
    code: manifest.reply.code,
    heading: manifest.reply.heading,
    title: manifest.title,
    summary: [],
    lines: CorvaneReply.albumLines({
      approved: [1],
      changes: [2],
      notes: [{ spread: 2, photo: null, replace: false, text: 'Warmer, please' }],
    }),
  }).join('\n');

  const notice = await page(`
    press(await wait('[data-testid="export-replies"] [data-testid="reply-paste-open"]'));
    type(await wait('[data-testid="reply-paste-text"]'), ${JSON.stringify(message)});
    await confirmed('[data-testid="reply-paste-apply"]', '[data-testid="reply-paste-dialog"]');
    const shown = await wait('[data-testid="album-reply-notice"]');
    key(document.querySelector('[data-testid="export-window"]'), 'Escape');
    await gone('[data-testid="export-window"]');
    return [...shown.querySelectorAll('.banner__title, .banner__detail')].map((n) => n.textContent);
  `);
  await shot('proof-reply-notice.png');
  assert.match(notice[0] ?? '', /^\d+ client notes? added$/, 'the notice says what was taken in');
  assert.ok(!notice.includes('The album has changed since the client saw it.'), `a cover-less album is unchanged: ${notice.join(' | ')}`);
  assert.ok(!notice.some((line) => /changed since/i.test(line)), notice.join(' | '));
  console.log(`proof package: ${statSync(target).size} bytes, ${estimate.webp}, ${outcome.code}; reply: ${notice.join(' | ')}`);
} catch (error) {
  await shot('proof-package-failure.png').catch(() => undefined);
  console.error(error);
  process.exitCode = 1;
} finally {
  await app.stop();
}
