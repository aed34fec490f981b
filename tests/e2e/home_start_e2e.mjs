// The home page's texts while the application starts:
//   node home_start_e2e.mjs BINARY BUILD_DIR   (under an Xvfb, a 1280 x 800 screen)
// Driven first: once the parts that load after the first frame are in (the album's carried
// fonts among them), no font face of the page that holds its text back while it loads carries
// the family the interface's texts are set in. Then watched as a person sees them: the program
// starts three times in German and twice in English, with no driver attached, while
// the X screen is sampled every few milliseconds for 6 s of the main window (longer while a loaded
// machine has not drawn its texts yet). Once the home page's texts are on
// screen (the dark page's light pixels, under the native menu bar), no later frame loses them:
// the parts that load after the first frame must not hold the interface's texts back.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';

const [binary, buildDir] = process.argv.slice(2);
const sampler = join(buildDir, 'bin', 'corvane-screen-sampler');
if (!existsSync(sampler)) process.exit(77);
// The native menu bar's rows are the desktop's; the page is below them.
const MENU_BAR_PX = 40;
const SAMPLE_MS = 6000;
const MAX_MS = 40000;

// One home for every start, as on a person's computer (the desktop's helpers keep their sockets there).
const home = mkdtempSync(join(tmpdir(), 'corvane-e2e-home-'));
function storeLanguage(language) {
  const config = join(home, '.config', 'com.corvane.mac');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'preferences.json'), JSON.stringify({ schemaVersion: 1, general: { language, theme: 'dark' } }));
}

/** The main window's frame in one sampler line, or null. */
function mainFrame(line) {
  const f = JSON.parse(line);
  const main = f.windows.find((w) => w.w >= 1024 && w.x >= 0 && w.y >= 0 && w.black < 0.01);
  return main ? { t: f.t, light: main.light } : null;
}

/** Whether the texts have been on screen for the last second of SAMPLE_MS of the main window. */
function settled(frames) {
  if (frames.length === 0 || frames.at(-1).t - frames[0].t < SAMPLE_MS) return false;
  const last = frames.filter((f) => f.t >= frames.at(-1).t - 1000).map((f) => f.light);
  return last.reduce((a, b) => a + b, 0) / last.length > 0.002;
}

/**
 * One start, sampled: the main window's light share per frame, from its first drawn frame, for
 * SAMPLE_MS of that window once its texts are in (a loaded machine draws it later), at most MAX_MS.
 */
async function watchedStart(language) {
  storeLanguage(language);
  const watch = spawn(sampler, [String(MAX_MS), '--skip-top', String(MENU_BAR_PX)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const frames = [];
  let pending = '';
  watch.stdout.on('data', (d) => {
    pending += d;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines.filter(Boolean)) {
      const frame = mainFrame(line);
      if (frame) frames.push(frame);
    }
    if (settled(frames) && watch.exitCode === null) watch.kill('SIGTERM');
  });
  const env = { ...process.env, HOME: home, FOLIOHARBOR_SKIP_SPLASH: '1' };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[name];
  const app = spawn(binary, [], { env, stdio: 'ignore' });
  try {
    await new Promise((r) => watch.once('exit', r));
  } finally {
    const ended = new Promise((r) => (app.exitCode !== null || app.signalCode !== null ? r() : app.once('exit', r)));
    app.kill('SIGTERM');
    await ended;
  }
  return frames;
}

// Driven: the faces the page holds once its later parts are in.
const driven = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' }, home });
storeLanguage('en');
try {
  await driven.open();
  const faces = await driven.run(`
    const plain = (name) => name.replace(/^["']|["']$/g, '');
    const end = Date.now() + 30000;
    // The album's carried faces come with the editor's part, after the first frame.
    while (![...document.fonts].some((f) => plain(f.family).includes('Cormorant')) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    const ui = plain(getComputedStyle(document.body).fontFamily.split(',')[0].trim());
    return { ui, faces: [...document.fonts].map((f) => ({ family: plain(f.family), display: f.display })) };`);
  assert.equal(faces.ui, 'Inter', 'the interface sets its texts in Inter');
  assert.ok(
    faces.faces.some((f) => f.family.includes('Cormorant')),
    "the album's carried faces are in the page",
  );
  const blocking = faces.faces.filter((f) => f.family === faces.ui && (f.display === 'block' || f.display === 'auto'));
  assert.deepEqual(blocking, [], "no face of the interface's family holds its texts back while it loads");
} finally {
  // The shared home stays.
  await driven.stop({ keepHome: true });
}

const findings = [];
const runs = [];
try {
  for (const language of ['de', 'en', 'de', 'en', 'de']) {
    const frames = await watchedStart(language);
    assert.ok(frames.length > 20, `the main window was sampled in ${language} (${frames.length} frames)`);
    // The home's texts: the steady light share of the last second.
    const last = frames.filter((f) => f.t >= frames.at(-1).t - 1000).map((f) => f.light);
    const steady = last.reduce((a, b) => a + b, 0) / last.length;
    assert.ok(steady > 0.002, `the home page shows its texts in ${language} (light share ${steady})`);
    const shown = frames.findIndex((f) => f.light >= 0.6 * steady);
    assert.ok(shown >= 0, `the home page's texts come on screen in ${language}`);
    // From then on, no frame without them.
    const gaps = frames.slice(shown).filter((f) => f.light < 0.3 * steady);
    const after = frames.slice(shown);
    const lowest = Math.min(...after.map((f) => f.light));
    const every = Math.round((after.at(-1).t - after[0].t) / Math.max(1, after.length - 1));
    runs.push(
      `${language}: texts at ${frames[shown].t} ms, light ${steady.toFixed(4)} (lowest after ${lowest.toFixed(4)}), a frame every ${every} ms, ${gaps.length} frames without them`,
    );
    for (const f of gaps) findings.push(`${language} start: the texts vanish at ${f.t} ms (light ${f.light} of ${steady.toFixed(4)})`);
  }
} finally {
  rmSync(home, { recursive: true, force: true });
}
console.log(runs.join('\n'));
assert.deepEqual(findings, [], "no frame loses the home page's texts once they are shown");
console.log('home start: the texts stay on screen from their first frame');
