// The culling road in the real application, from a card's folder to the client's answers:
//   node culling_road_e2e.mjs BINARY BUILD_DIR   (under an Xvfb and with_keyring.sh)
// A shoot of 200 RAW and JPEG pairs (moments, bursts, blurred frames) is opened from the home
// page and measured with its progress; the verdicts of each strictness preset are read from
// the filter panel with a blurred frame's reason; a few marks are changed by keys; the keeps
// are written out with XMP sidecars (read back with exiftool) and delivery copies; a selection
// file of the keeps and a proof package of an album are each opened in a real browser engine
// offline, answered there, and the answers pasted back into the application (the client's
// picks and notes show); a gallery of the keeps is sent to the fake service and its answer
// taken in. Every step prints its time; screenshots go to BUILD_DIR/e2e-screenshots/culling_road.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { App, MINIBROWSER, PageBrowser, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, STUDIO_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { answerFileDialog, chooseFolder } from './desktop_dialogs.mjs';
import { measured } from './culling_waits.mjs';
import { seedSession, startFakeService } from './fake_service.mjs';
import { saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, buildDirArg] = process.argv.slice(2);
const buildDir = resolve(buildDirArg);
const framesTool = join(buildDir, 'bin', 'corvane-shoot-frames');
const fakeTool = join(buildDir, 'bin', 'corvane-fake-service');
for (const program of ['WebKitWebDriver', 'xdotool', 'exiftool']) if (!hasProgram(program)) process.exit(77);
if (!existsSync(MINIBROWSER) || !existsSync(framesTool)) process.exit(77);
const screenshots = join(buildDir, 'e2e-screenshots', 'culling_road');
// Only this run's screenshots in the folder.
rmSync(screenshots, { recursive: true, force: true });
mkdirSync(screenshots, { recursive: true });
const started = Date.now();

const HELPERS = `${PAGE_HELPERS}${STUDIO_HELPERS}
  const count = (id) => Number(text('[data-testid="cull-filter-' + id + '"] .cull-filter__count') || NaN);
`;

// Each step: its time and a screenshot of the window it ends on.
let app;
const timings = [];
async function step(name, body, window = () => app) {
  const start = Date.now();
  const result = await body();
  const ms = Date.now() - start;
  const target = window();
  const file = join(screenshots, `${String(timings.length + 1).padStart(2, '0')}-${name}.png`);
  if (target) writeFileSync(file, await target.screenshot());
  timings.push([name, ms]);
  console.log(`step ${name}: ${ms} ms, screenshot ${file}`);
  return result;
}
async function shot(target, name) {
  writeFileSync(join(screenshots, `${name}.png`), await target.screenshot());
}
/** A screenshot of the offline page once its pictures have loaded and two frames were painted. */
async function pageShot(browser, name) {
  const inView = '[...document.images].filter((i) => { const r = i.getBoundingClientRect(); return i.src && r.width > 0 && r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth; })';
  await browser.waitUntil(`return ${inView}.every((i) => i.complete);`, 10000, 'the pictures in view');
  await browser.command('POST', '/execute/async', { script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));', args: [] });
  await shot(browser, name);
}
const page = (body) => app.run(`${HELPERS} ${body}`);

/** The offline page in MiniBrowser: `body(browser)` runs with it open and ready on `file`. */
async function inBrowser(file, ready, body) {
  const browser = new PageBrowser();
  await browser.start();
  try {
    await browser.open(pathToFileURL(file).href);
    await browser.waitUntil(ready, 30000, `the page ${file}`);
    assert.ok(
      await browser.evaluate("return performance.getEntriesByType('resource').every(function (e) { return /^(data|blob|file):/.test(e.name); });"),
      'the page asks nothing of the network',
    );
    return await body(browser);
  } finally {
    await browser.stop();
  }
}

/** exiftool's reading of the XMP sidecars in `folder`: stem → { rating, label }. */
function sidecars(folder) {
  const files = readdirSync(folder).filter((n) => /\.xmp$/i.test(n));
  if (files.length === 0) return {};
  const run = spawnSync('exiftool', ['-j', '-XMP-xmp:Rating', '-XMP-xmp:Label', ...files.map((n) => join(folder, n))], { encoding: 'utf8' });
  assert.equal(run.status, 0, `exiftool reads the sidecars: ${run.stderr}`);
  return Object.fromEntries(JSON.parse(run.stdout).map((r) => [r.SourceFile.split('/').pop().replace(/\..*$/, ''), { rating: r.Rating ?? null, label: r.Label ?? null }]));
}

let fake;
let failed = false;
const TOKEN = 'roadroadroadroadroadroadroadroadroadroadroadroadroad';
try {
  // The gallery service: the fake, with a signed-in session in the private keyring.
  const galleries = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS) && hasProgram('secret-tool') && existsSync(fakeTool);
  const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
  if (galleries) {
    fake = await startFakeService(buildDir, 'corvane-road-fake-');
    await seedSession(fake.base, TOKEN);
    env.CORVANE_SERVICE_URL = fake.base;
  }
  const service = async (method, path, body) => {
    const response = await fetch(fake.base + path, { method, headers: { Authorization: `Bearer ${TOKEN}` }, body: body === undefined ? undefined : JSON.stringify(body) });
    assert.ok(response.ok, `${method} ${path}: ${response.status}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  };
  app = new App({ binary, env });
  const shootFolder = join(app.home, 'Pictures', 'Road Wedding');

  // 1. The card's folder: 200 RAW and JPEG pairs.
  const kinds = await step('frames', async () => {
    const made = spawnSync(framesTool, [shootFolder, '200'], { encoding: 'utf8' });
    assert.equal(made.status, 0, `the frames are written: ${made.stderr}`);
    return JSON.parse(made.stdout);
  }, () => null);
  // A photograph of a real face among them (Debian's opencv-doc examples), so that the eyes
  // and faces are measured on a person and not only on drawn frames.
  const facePhoto = '/usr/share/doc/opencv-doc/examples/data/messi5.jpg';
  const withFace = existsSync(facePhoto);
  if (withFace) copyFileSync(facePhoto, join(shootFolder, 'IMG_9990.JPG'));
  const frameCount = 200 + (withFace ? 1 : 0);
  const files = readdirSync(shootFolder);
  assert.equal(files.filter((n) => n.endsWith('.CR2')).length, 200);
  assert.equal(files.filter((n) => n.endsWith('.JPG')).length, frameCount);
  console.log(`shoot: ${kinds.bursts.length} burst frames, ${kinds.blurred.length} blurred, ${kinds.plain.length} single moments${withFace ? ', one real face' : ''}`);

  // 2. Started as a person does: File › New Culling…, the folder chosen in the desktop's dialog; measured.
  await app.open();
  const progress = await step('measuring', async () => {
    // The menu is heard once the home page is up.
    await page(`await wait('[data-testid="welcome-open-culling"]', 30000); await steady(); return true;`);
    await answerFileDialog(
      app,
      `window.__corvane.emit('menu-command', 'file.newCulling'); return true;`,
      shootFolder,
      `return Boolean(document.querySelector('[data-testid="cull-progress"], [data-testid="cull-remaining"]'));`,
      `return document.body.innerText.slice(0, 300);`,
      'File › New Culling…',
      screenshots,
    );
    return page(`return text('[data-testid="cull-progress"]');`);
  });
  await step('measured', () => measured(app, 200000));
  const total = await page(`return text('[data-testid="cull-remaining"]');`);
  console.log(`progress read "${progress}"; status bar "${total}"`);
  assert.match(total, new RegExp(String(frameCount)), `the 200 pairs${withFace ? ' and the face photo' : ''} are ${frameCount} frames`);
  if (withFace) {
    // The face photo is the one frame of its size (548 × 342).
    const face = await page(`
      const results = await invoke('cull_decide', { settings: { strictness: 'balanced', seriesDist: 0.2 } });
      const r = results.find((x) => x.width === 548 && x.height === 342);
      return r ? { faces: r.faces.length, reasons: r.reasons, level: r.level } : null;`);
    console.log(`face frame: ${JSON.stringify(face)}`);
    assert.ok(face && face.faces > 0, `the face photo is measured with its face (${JSON.stringify(face)})`);
  }

  // 3. The verdicts of each preset, read from the filter panel; a blurred frame's reason.
  await page(`
    keyDown('g');
    await wait('[data-testid="cull-grid"]');
    press(await wait('[data-testid="cull-view-menu"]'));
    await wait('.cull-menu__list label');
    const panel = [...document.querySelectorAll('.cull-menu__list label')].find((l) => l.textContent.includes('Filter Panel'));
    if (!panel.querySelector('input').checked) click(panel.querySelector('input'));
    await wait('[data-testid="cull-filter-panel"]');
    return true;`);
  const verdicts = {};
  for (const preset of ['strict', 'lenient', 'balanced']) {
    verdicts[preset] = await step(`preset-${preset}`, () =>
      page(`
        if (!document.querySelector('[data-testid="cull-strictness-${preset}"]')) press(await wait('[data-testid="cull-view-menu"]'));
        click(await wait('[data-testid="cull-strictness-${preset}"]'));
        await until(() => document.querySelector('[data-testid="cull-strictness-${preset}"]').checked, 'the preset chosen');
        // The same decision asked once more: its reply comes after the screen's own.
        const settings = { strictness: '${preset}', seriesDist: 0.2 };
        await invoke('cull_decide', { settings }).catch(() => null);
        let last = '', same = 0;
        const snap = () => ['keep', 'reject', 'series', 'surplus', 'blur', 'eyes', 'exposure'].map(count).join(',');
        await until(() => { const now = snap(); same = now === last ? same + 1 : 0; last = now; return same >= 6; }, 'the counts settled');
        return { keep: count('keep'), reject: count('reject'), series: count('series'), surplus: count('surplus'), blur: count('blur'), exposure: count('exposure') };`),
    );
    console.log(`${preset}: ${JSON.stringify(verdicts[preset])}`);
  }
  assert.ok(verdicts.strict.reject >= verdicts.balanced.reject && verdicts.balanced.reject >= verdicts.lenient.reject, `stricter presets set aside no fewer frames: ${JSON.stringify(verdicts)}`);
  assert.ok(verdicts.strict.blur >= verdicts.balanced.blur && verdicts.balanced.blur >= verdicts.lenient.blur, `stricter presets name no fewer blurred frames: ${JSON.stringify(verdicts)}`);
  assert.equal(verdicts.balanced.blur, kinds.blurred.length, 'the blurred frames, and only they, are named by their reason');
  assert.equal(verdicts.balanced.series, kinds.bursts.length, 'the burst frames, and only they, form series');
  const why = await step('reason', () =>
    page(`
      if (document.querySelector('.cull-menu__list--wide')) press(await wait('[data-testid="cull-view-menu"]'));
      click(await wait('[data-testid="cull-filter-panel"] [data-testid="cull-filter-blur"]'));
      keyDown('g');
      click(await wait('[data-testid="cull-cell"]'));
      keyDown('Enter');
      await wait('[data-testid="cull-review"]');
      await until(() => text('[data-testid="cull-why-text"]').length > 0, 'the reason');
      return { file: text('[data-testid="cull-file-line"]'), why: text('[data-testid="cull-why-text"]') };`),
  );
  console.log(`blurred frame ${why.file}: "${why.why}"`);
  assert.ok(kinds.blurred.some((stem) => why.file.includes(stem)), `the blur filter shows a blurred frame (${why.file})`);
  assert.match(why.why, /blur|sharp|focus/i, 'the reason names the blur');

  // 4. Marks by keys in the review view: a rating and a pick, a reject, a colour label and a pick.
  const marked = await step('marks', () =>
    page(`
      keyDown('g');
      click(await wait('[data-testid="cull-filter-panel"] [data-testid="cull-filter-all"]'));
      keyDown('g');
      click(await wait('[data-testid="cull-cell"]'));
      keyDown('Enter');
      await wait('[data-testid="cull-review"]');
      const line = () => text('[data-testid="cull-file-line"]');
      const stemOf = () => (line().match(/IMG_\\d{4}/) ?? [''])[0];
      const names = [];
      const mark = async (keys) => {
        const before = line();
        names.push(stemOf());
        for (const k of keys) { keyDown(k); await sleep(30); }
        await until(() => line() !== before, 'the next frame after ' + keys.join('+'));
      };
      await mark(['5', 'p']);
      await mark(['x']);
      await mark(['6', 'p']);
      return { names, picked: text('[data-testid="cull-status"]') };`),
  );
  console.log(`marked ${JSON.stringify(marked)}`);
  const [starred, rejected, labelled] = marked.names;

  // 5. The keeps written out: XMP sidecars beside the frames and delivery copies for the client.
  const delivery = join(app.home, 'out', 'delivery');
  mkdirSync(delivery, { recursive: true });
  const report = await step('output', async () => {
    await page(`press(await wait('[data-testid="cull-output-button"]:not([disabled])', 10000)); await wait('[data-testid="cull-output-panel"]'); return true;`);
    await page(`
      const xmp = await wait('[data-testid="cull-output-xmp"]');
      if (!xmp.checked) click(xmp);
      choose(await wait('[data-testid="cull-output-rating"]'), '3');
      const keepLabel = document.querySelector('[data-testid="cull-output-label-keep"]');
      if (keepLabel) choose(keepLabel, [...keepLabel.options].map((o) => o.value).find((v) => v === 'green') ?? keepLabel.options[1].value);
      const box = await wait('[data-testid="cull-output-delivery"]');
      if (!box.checked) click(box);
      await wait('[data-testid="cull-output-choose-delivery"]');
      return true;`);
    await chooseFolder(app, 'cull-output-choose-delivery', delivery, 'cull-output-path-delivery', screenshots);
    await shot(app, 'output-panel');
    await page(`
      press(await wait('[data-testid="cull-output-write"]:not([disabled])'));
      press(await wait('[data-testid="confirm-dialog-confirm"]'));
      return true;`);
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="cull-output-report"]'));`, 90000, 'the report');
    return app.run(`return [...document.querySelectorAll('[data-testid="cull-output-report"] li')].map((li) => li.textContent);`);
  });
  console.log(`report: ${report.join(' | ')}`);
  const xmp = sidecars(shootFolder);
  const delivered = readdirSync(delivery).filter((n) => !n.startsWith('.')).map((n) => n.replace(/\..*$/, ''));
  console.log(`${Object.keys(xmp).length} sidecars, ${delivered.length} delivery copies; ${JSON.stringify({ [starred]: xmp[starred], [rejected]: xmp[rejected], [labelled]: xmp[labelled] })}`);
  assert.equal(xmp[starred]?.rating, 5, `the starred pick carries its own 5 stars (${JSON.stringify(xmp[starred])})`);
  assert.equal(xmp[labelled]?.label, 'Red', `the pick labelled by its key carries that label, not the keep label (${JSON.stringify(xmp[labelled])})`);
  const plain = kinds.plain.filter((stem) => !marked.names.includes(stem)).at(-1);
  assert.deepEqual(xmp[plain], { rating: 3, label: 'Green' }, `an unmarked keep carries the keep rating and label chosen for the output (${plain})`);
  assert.ok(delivered.includes(starred) && delivered.includes(labelled), 'both picks are delivered');
  assert.ok(!delivered.includes(rejected), `the rejected frame ${rejected} is not delivered`);
  const keeps = Object.entries(xmp).filter(([stem]) => delivered.includes(stem));
  assert.ok(keeps.every(([, x]) => x.rating >= 3), 'every delivered keep has at least the keep rating');

  // 6. A selection file of the keeps, answered offline in the browser engine, pasted back.
  const files6 = join(app.home, 'out', 'files');
  mkdirSync(files6, { recursive: true });
  const selectionFile = await step('selection-file', async () => {
    await page(`press(await wait('[data-testid="cull-export-tab-selection"]')); await wait('[data-testid="selection-form"]'); return true;`);
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="selection-estimate"]'));`, 30000, 'the estimate');
    await chooseFolder(app, 'selection-choose', files6, 'selection-destination', screenshots);
    await page(`press(await wait('[data-testid="selection-create"]:not([disabled])')); return true;`);
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="selection-result"], [data-testid="selection-failed"]'));`, 90000, 'the selection file');
    assert.equal(await app.run(`return document.querySelector('[data-testid="selection-failed"]')?.textContent ?? null;`), null, 'the selection file is made');
    const written = readdirSync(files6).filter((n) => n.endsWith('.html'));
    assert.equal(written.length, 1, `one selection file (${written})`);
    return join(files6, written[0]);
  });
  let browserShown = null;
  const selectionReply = await step('selection-answered', () =>
    inBrowser(selectionFile, "return document.documentElement.classList.contains('ready') && !!document.querySelector('[data-testid^=select-tile-]');", async (b) => {
      browserShown = b;
      for (const n of [1, 2]) {
        await b.evaluate('document.querySelector(arguments[0]).scrollIntoView({ block: "center" });', [`[data-testid=select-tile-${n}]`]);
        await b.click(`[data-testid=select-tile-${n}]`);
      }
      await b.type('[data-testid=select-note]', 'These two, please');
      await b.waitUntil("return CorvaneSelect.state().sel.length === 2;", 20000, 'two picks');
      await pageShot(b, 'selection-page');
      const message = (await b.evaluate('return CorvaneSelect.message();')).join('\n');
      return { message, names: await b.evaluate('return CorvaneReply.parse(arguments[0]).names;', [message]) };
    }), () => null);
  void browserShown;
  const clientPicks = await step('selection-taken-in', () =>
    page(`
      press(await wait('[data-testid="cull-export-close"]'));
      await gone('[data-testid="cull-export-window"]');
      paste(${JSON.stringify(selectionReply.message)});
      await wait('[data-testid="selection-notice"]', 20000);
      const notice = text('[data-testid="selection-notice"]');
      press(await wait('[data-testid="selection-notice-show"]'));
      await until(() => document.querySelectorAll('[data-testid="cull-strip-thumb"]').length === 2, 'the two client picks in the filmstrip');
      const strip = [...document.querySelectorAll('[data-testid="cull-strip-thumb"]')].map((n) => n.textContent);
      keyDown('g');
      await until(() => count('client') === 2, 'the client filter counting two frames');
      return { notice, client: count('client'), strip };`),
  );
  console.log(`client picks: ${JSON.stringify(clientPicks)}`);
  assert.match(clientPicks.notice, /2 photos/);

  // 7. A gallery of the keeps: sent from the culling studio, uploaded to the fake service, the
  // client's answer posted there and taken in (the client's picks show in the culling studio).
  if (!galleries) {
    console.log('skipped: the gallery step (no private keyring or no fake service)');
  } else {
    const sent = await step('gallery-sent', async () => {
      const button = await page(`
        press(await wait('[data-testid="cull-send-to-client"]:not([disabled])', 20000));
        await wait('[data-testid="gallery-send-form"]');
        type(await wait('[data-testid="gallery-send-names"]'), 'Anna & Tom');
        type(await wait('[data-testid="gallery-send-studio"]'), 'Studio North');
        type(await wait('[data-testid="gallery-send-contact"]'), 'hello@studio.example');
        await until(() => /\\d/.test(text('[data-testid="gallery-send-submit"]')), 'the photo count on the send button');
        return text('[data-testid="gallery-send-submit"]');`);
      await shot(app, 'gallery-send-dialog');
      await page(`press(await wait('[data-testid="gallery-send-submit"]:not([disabled])')); return true;`);
      // The dialog ends on its outcome, or on the new gallery in the panel once it is created.
      const outcome = '[data-testid="gallery-send-error"], [data-testid="gallery-send-overlimit"], [data-testid="gallery-send-nothing"], [data-testid="gallery-send-quota"]';
      await app.waitFor(`return Boolean(document.querySelector('[data-testid="gallery-send-created"], [data-testid="gallery-detail"], ${outcome}'));`, 120000, 'the send outcome');
      const refused = await app.run(`return document.querySelector('${outcome}')?.textContent ?? null;`);
      assert.equal(refused, null, 'the gallery is created');
      await app.waitFor(`return !document.querySelector('[data-testid="galleries-button-progress"]');`, 150000, 'the end of the upload');
      const [online] = await service('GET', '/__fake/galleries');
      assert.ok(online && online.items.length > 0 && online.items.every((i) => i.uploaded && i.received > 0), 'every photo is at the service, whole');
      const created = await page(`
        if (!document.querySelector('[data-testid="gallery-detail"]')) {
          const shown = document.querySelector('[data-testid="gallery-send-created"] button');
          if (shown) press(shown); else window.__corvane.emit('menu-command', 'view.studio.galleries');
          press(await wait('[data-testid="gallery-row-${online.id}"]', 20000));
        }
        await until(() => text('[data-testid="gallery-detail"]').includes('${online.items.length} of ${online.items.length}'), 'the uploaded count in the detail', 30000);
        return text('[data-testid="gallery-status"]');`);
      return { button, created, online };
    });
    console.log(`gallery: "${sent.button}" → ${sent.online.items.length} photos at the service; "${sent.created}"`);
    const stems = (list) => list.map((n) => n.replace(/\.[^.]+$/, ''));
    assert.ok(stems(sent.online.items.map((i) => i.name)).includes(starred) && !stems(sent.online.items.map((i) => i.name)).includes(rejected), 'the keeps are sent, the reject is not');
    const chosen = sent.online.items.filter((i) => !stems(selectionReply.names).includes(i.name.replace(/\.[^.]+$/, ''))).slice(0, 3);
    const taken = await step('gallery-answered', async () => {
      await service('POST', '/__fake/answer', {
        id: sent.online.id,
        result: { client: { name: 'Anna', message: 'These three too', submittedAt: Date.now() }, selection: chosen.map((i) => ({ id: i.id, name: i.name, note: null })), approvals: [], notes: [], album: { approvedAt: null, name: null } },
      });
      return page(`
        const row = '[data-testid="gallery-row-${sent.online.id}"]';
        const rowBefore = text(row);
        const t0 = performance.now();
        press(await wait('[data-testid="galleries-check-now"]:not([disabled])', 20000));
        // The list row tells of the answer once the check has taken it in.
        await until(() => text(row) !== rowBefore, 'the answer in the list', 90000);
        const t1 = performance.now();
        const rowAfterCheck = text(row);
        press(await wait('[data-testid="gallery-row-${sent.online.id}"]', 20000));
        press(await wait('[data-testid="gallery-tab-select"]'));
        await until(() => document.querySelectorAll('[data-testid="gallery-photo"]').length === ${chosen.length}, 'the picks of the client in the gallery', 90000);
        const shown = document.querySelectorAll('[data-testid="gallery-photo"]').length;
        const t2 = performance.now();
        press(await wait('[data-testid="gallery-show-culling"]'));
        await wait('[data-testid="culling-workspace"]');
        keyDown('g');
        await until(() => count('client') === ${chosen.length + 2}, 'the gallery picks beside the offline ones in the culling studio', 20000);
        await until(() => [...document.querySelectorAll('[data-testid="cull-cell"] img')].every((i) => i.complete && i.naturalWidth > 0), 'the pictures of the picks', 20000);
        return { shown, rowAfterCheck, client: count('client'), checkNowMs: Math.round(t1 - t0), answerMs: Math.round(t2 - t1), cullingMs: Math.round(performance.now() - t2) };`);
    });
    console.log(`gallery answer: ${taken.shown} photos shown in the gallery, ${taken.client} client picks in the culling studio (${JSON.stringify(taken)})`);
    // The shoots home tells of the sent gallery and the client's answer.
    const box = await step('shoots-home-gallery', () =>
      page(`
        press(await wait('[data-testid="cull-shoots-button"]'));
        await until(() => text('[data-testid="shoots-gallery-box"]').includes(${JSON.stringify(String(chosen.length))}), 'the answer in the gallery box', 20000);
        return text('[data-testid="shoots-gallery-box"]');`),
    );
    console.log(`shoots home gallery box: "${box}"`);
    await page(`press(await wait('[data-testid="shoots-open"]')); await wait('[data-testid="culling-workspace"]'); return true;`);
  }

  // What the culling studio learned from the decisions, in Settings › Privacy.
  const learned = await step('learned-data', () =>
    page(`
      window.__corvane.emit('menu-command', 'app.preferences');
      press(await wait('[data-testid="settings-section-privacyData"]', 20000));
      await until(() => text('[data-testid="preferences-learned-state"]') !== '', 'the learned data', 20000);
      return text('[data-testid="preferences-learned"]');`),
  );
  console.log(`learned data: "${learned}"`);

  // 8. A proof package of an album, answered offline in the browser engine, pasted back.
  const home7 = await stopKeepingHome(app);
  app = await startWithHome({ binary, env, home: home7 });
  const project = join(app.home, 'Road Wedding.albumproj');
  await saveNewProject(app, project, 'Road Wedding');
  // Opened together with the shoot's folder, whose photos the album may then use.
  app = await startWithHome({ binary, env, home: await stopKeepingHome(app), args: [project, shootFolder] });
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="album-studio"]'));`, 20000, 'the album studio');
  const proofFile = join(app.home, 'out', 'road-proof.html');
  mkdirSync(join(app.home, 'out'), { recursive: true });
  const proofLabel = await step('proof-package', () =>
    page(`
      const album = await invoke('open_project', { path: ${JSON.stringify(project)} });
      // The first keep on the first spread.
      album.spreads[0].elements = [{ kind: 'image', id: 'e1', xMm: 40, yMm: 40, widthMm: 240, heightMm: 160, rotationDeg: 0, zIndex: 1, locked: false,
        opacity: 1, photoId: 'p1', crop: { x: 0, y: 0, width: 1, height: 1 }, fitMode: 'fill', sourceWidthPx: 1024, sourceHeightPx: 683 }];
      const request = { album, path: ${JSON.stringify(proofFile)}, options: { title: 'Road Wedding', longEdgePx: 800 },
        progress: '__CHANNEL__:1', projectPath: ${JSON.stringify(project)}, assets: [['p1', ${JSON.stringify(join(shootFolder, `${starred}.JPG`))}, 1024, 683]] };
      // The shoot's folder is the project's to read once its opening has been taken in.
      const end = Date.now() + 30000;
      for (;;) {
        try {
          return (await invoke('export_proof_package', request)).replyLabel;
        } catch (error) {
          if (!String(error.message).includes('permission_pending') || Date.now() > end) throw error;
          await sleep(200);
        }
      }`),
  );
  let proofFileReply = null;
  const proofReply = await step('proof-answered', () =>
    inBrowser(proofFile, "return document.documentElement.classList.contains('ready');", async (b) => {
      await b.evaluate('AlbumProof.go(0);');
      await b.click('[data-testid=proof-changes]');
      await b.type('[data-testid=proof-spread-note]', 'A warmer colour, please');
      await b.waitUntil("return AlbumProof.message().join('\\n').includes('A warmer colour, please');", 20000, 'the note in the reply');
      await pageShot(b, 'proof-page');
      // The reply file the client would save from the page, kept for the file manager below.
      proofFileReply = await b.evaluate('return AlbumProof.buildFile();');
      return (await b.evaluate('return AlbumProof.message();')).join('\n');
    }), () => null);
  const notes = await step('proof-taken-in', () =>
    page(`
      paste(${JSON.stringify(proofReply)});
      await wait('[data-testid="album-reply-notice"]', 20000);
      press(await wait('[data-testid="album-reply-show"]'));
      await wait('[data-testid="client-notes-panel"]', 15000);
      return text('[data-testid="client-notes-panel"]');`),
  );
  console.log(`proof ${proofLabel}; client notes panel: ${notes.slice(0, 200)}`);
  assert.ok(notes.includes('A warmer colour, please'), 'the notes panel shows the client\'s note');

  // 9. The client's reply file, opened from the file manager: given on the command line with the
  // project, it is taken in as client notes with its own notice.
  const replyPath = join(app.home, 'Downloads', 'Road Wedding.albumproof');
  mkdirSync(join(app.home, 'Downloads'), { recursive: true });
  writeFileSync(replyPath, JSON.stringify(proofFileReply, null, 2));
  app = await startWithHome({ binary, env, home: await stopKeepingHome(app), args: [project, replyPath] });
  const opened = await step('proof-file-opened', () =>
    page(`
      await wait('[data-testid="album-reply-notice"]', 30000);
      return text('[data-testid="album-reply-notice"]');`),
  );
  console.log(`reply file opened: ${opened.slice(0, 200)}`);

  console.log(`timings: ${timings.map(([n, ms]) => `${n} ${ms} ms`).join(', ')}; total ${Date.now() - started} ms`);
  console.log('culling road: passed');
} catch (error) {
  failed = true;
  console.error(error);
  if (app) await shot(app, 'failure').catch(() => undefined);
} finally {
  if (app) await app.stop().catch(() => undefined);
  if (fake) fake.child.kill();
}
process.exit(failed ? 1 : 0);
