// The cull output step and client replies in the real application:
//   node cull_output_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// A generated shoot (JPEGs, each with a TIFF-structured RAW stand-in beside it) is opened from
// the home page and measured, a few frames are culled by keys, and the output step writes XMP
// sidecars, colour tags, a selection folder, delivery copies and the RAWs' edit copies into
// folders chosen in the desktop's folder dialog; the report is read and the files are checked
// on disk. Two timed runs on a large generated shoot are printed, not asserted: a 500-frame
// output followed on the studio's percentage while its grid scrolls, and the selection form's
// estimate of 1,000 frames beside the native estimate alone. An offline selection file is made
// with its estimate, the client's reply made by the parser's composer is pasted and its picks
// are stored; a reply of a code this computer never made shows its refusal. In an album
// project a proof package is registered, the album reply made by the parser's own composer is
// pasted on the album workspace, its notes show in the notes panel and one is ticked off; a
// file that is not a reply, given through the project menu's Import Client Reply…, is refused
// without touching the notes. Screenshots go to OUT_DIR/screenshots.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { answerFileDialog as answerFileDialogIn, chooseFolder as chooseFolderIn } from './desktop_dialogs.mjs';
import { PAGE_HELPERS, STUDIO_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot, writeUniqueShoot } from './generated_photos.mjs';
import { saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
if (!hasProgram('WebKitWebDriver') || !hasProgram('xdotool')) process.exit(77);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

// The parser and composer the offline pages carry, loaded as they are.
const replySource = readFileSync(new URL('../../resources/client_packages/reply_message.js', import.meta.url), 'utf8');
const Reply = new Function(`${replySource.replace(/^export .*$/gm, '')}; return CorvaneReply;`)();

const HELPERS = `${PAGE_HELPERS}${STUDIO_HELPERS}
`;

/** A camera RAW stand-in: a little-endian TIFF whose first directory names `jpeg` as its preview. */
function rawStandIn(jpeg) {
  const head = Buffer.alloc(8 + 2 + 2 * 12 + 4);
  head.write('II', 0, 'latin1');
  head.writeUInt16LE(42, 2);
  head.writeUInt32LE(8, 4);
  head.writeUInt16LE(2, 8);
  const entry = (at, tag, value) => {
    head.writeUInt16LE(tag, at);
    head.writeUInt16LE(4, at + 2); // LONG
    head.writeUInt32LE(1, at + 4);
    head.writeUInt32LE(value, at + 8);
  };
  entry(10, 0x0201, head.length); // JPEGInterchangeFormat
  entry(22, 0x0202, jpeg.length); // JPEGInterchangeFormatLength
  head.writeUInt32LE(0, 34);
  return Buffer.concat([head, jpeg]);
}

/** Writes `count` frames IMG_00001.jpg … of one picture, each made unique by trailing bytes. The
 * picture is just over the selection copies' 2,048 px, so that each copy is scaled and encoded
 * (a smaller one is copied byte for byte, and 500 of them take a fraction of a second). */
const makeLargeShoot = (folder, count) => writeUniqueShoot(folder, imageTool, count, [2100, 1400]);

/** The estimate request of the first `count` frames, with the form's defaults. */
const estimateRequest = (count, title) => ({
  frames: Array.from({ length: count }, (_, i) => i),
  recommended: [],
  options: { title, note: null, limit: null, pin: null, locale: 'en', longEdgePx: 1024, imageFormat: 'webp', studioName: null, studioLogoPath: null, studioEmail: null, studioWhatsapp: null },
});

/** Times the selection form's estimate after choosing every frame, and the native estimate of
 * the same frames through the page. The form's time includes its 300 ms pause after the change. */
async function estimateTiming(app, count, title) {
  return app.run(`${HELPERS}
    const before = text('[data-testid="selection-estimate"]');
    const start = performance.now();
    click(await wait('[data-testid="selection-all"]'));
    await until(() => text('[data-testid="selection-estimate"]') !== before && document.querySelector('[data-testid="selection-estimate"]'), 'the new estimate', 20000);
    const form = performance.now() - start;
    const nativeStart = performance.now();
    await invoke('cull_selection_estimate', { request: ${JSON.stringify(estimateRequest(count, title))} });
    return { form: Math.round(form), native: Math.round(performance.now() - nativeStart) };`);
}

/** The native estimate alone in its own process (corvane-invoke, on a home of its own): the
 * opening and `times` estimates less the opening alone, per estimate, the lesser of 3 runs. */
function nativeEstimateAlone(folder, request, times = 5) {
  const tool = join(dirname(binary), 'corvane-invoke');
  if (!existsSync(tool)) return null;
  const home = mkdtempSync(join(tmpdir(), 'corvane-invoke-home-'));
  try {
    const script = join(home, 'script.txt');
    const run = (lines) => {
      writeFileSync(script, `${lines.join('\n')}\n`);
      const t0 = performance.now();
      const done = spawnSync(tool, ['--script', script], { env: { ...process.env, HOME: home }, encoding: 'utf8', maxBuffer: 64 << 20 });
      if (done.status !== 0) throw new Error(`corvane-invoke: ${done.stdout.slice(-400)}${done.stderr.slice(-400)}`);
      return performance.now() - t0;
    };
    const open = `cull_open_folder ${JSON.stringify({ folder })}`;
    const estimate = `cull_selection_estimate ${JSON.stringify({ request })}`;
    const least = (lines) => Math.min(...[0, 1, 2].map(() => run(lines)));
    return Math.max(0, (least([open, ...Array(times).fill(estimate)]) - least([open])) / times);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

// From the moment an output is confirmed: the first animation frame hides the export window;
// each frame scrolls the grid and times its own work (the scroll and a layout read), and reads
// the percentage (the panel's while it shows, then the studio's output button); answers the
// intervals between percentage changes and the frame figures.
const FOLLOW_OUTPUT = `
  const el = document.querySelector('.cull-grid__scroll');
  const percent = () => {
    const panel = document.querySelector('[data-testid="cull-output-percent"]');
    const m = /(\\d+) %/.exec((panel ?? document.querySelector('[data-testid="cull-output-button"]'))?.textContent ?? '');
    return m ? Number(m[1]) : null;
  };
  const range = Math.max(1, el.scrollHeight - el.clientHeight);
  const start = performance.now();
  const gaps = [];
  const work = [];
  const changes = [];
  let shown = null;
  let began = null;
  let last = start;
  let changedAt = start;
  await new Promise((resolve) => {
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (gaps.length === 1) {
        const hide = document.querySelector('[data-testid="cull-export-close"]');
        if (hide) press(hide);
      }
      const t0 = performance.now();
      el.scrollTop = (el.scrollTop + 24) % range;
      el.dispatchEvent(new Event('scroll'));
      void el.offsetHeight;
      void el.querySelector('img')?.getBoundingClientRect();
      work.push(performance.now() - t0);
      // From the first percentage shown (the run has begun) until it goes (the run ended).
      const p = percent();
      if (p !== null && began === null) {
        began = now;
        changedAt = now;
      } else if (p !== shown && began !== null) {
        changes.push(now - changedAt);
        changedAt = now;
      }
      shown = p;
      if ((p === null && (began !== null || now - start > 5000)) || now - start > 120000) return resolve();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  const stats = (list) => {
    const s = [...list].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))] ?? 0;
    return { median: at(0.5), p95: at(0.95), max: s[s.length - 1] ?? 0, over: s.filter((g) => g > 16.7).length };
  };
  return { ms: began === null ? 0 : last - began, updates: changes.length, longest: Math.max(0, ...changes), frames: gaps.length, work: stats(work), gaps: stats(gaps), moved: el.scrollTop };
`;

async function shot(app, name) {
  writeFileSync(join(screenshots, `${name}.png`), await app.screenshot());
}

const chooseFolder = (app, testId, folder, pathTestId) => chooseFolderIn(app, testId, folder, pathTestId, screenshots);
const answerFileDialog = (app, open, path, done, shown, what) => answerFileDialogIn(app, open, path, done, shown, what, screenshots);

let app;
try {
  app = new App({ binary, env });
  await app.open();
  const shoot = join(app.home, 'Wedding');
  makeShoot(shoot, imageTool, 12, () => [480, 320]);
  // Each RAW carries a larger preview of its frame, as cameras embed one (the studio's pictures
  // of a RAW frame come from a preview at least 1,000 px wide).
  const previews = mkdtempSync(join(tmpdir(), 'corvane-raw-previews-'));
  makeShoot(previews, imageTool, 12, () => [1200, 800]);
  const raws = [];
  for (const name of readdirSync(shoot)) {
    const raw = name.replace(/\.jpg$/, '.NEF');
    writeFileSync(join(shoot, raw), rawStandIn(readFileSync(join(previews, name))));
    raws.push(raw);
  }
  rmSync(previews, { recursive: true, force: true });
  await app.run(`await invoke('cull_open_folder', { folder: ${JSON.stringify(shoot)} }); await invoke('cull_close');`);
  const home = await stopKeepingHome(app);

  app = await startWithHome({ binary, env, home });
  await app.run(`${HELPERS} press(await wait('[data-testid="home-cull-open-0"]', 20000));`);
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="culling-workspace"]'));`, 20000, 'the culling workspace');
  await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]');`, 150000, 'the end of measuring');

  // Three picks and a reject by keys, then the output step.
  await app.run(`${HELPERS}
    for (const k of ['p', 'p', 'p', 'x']) { keyDown(k); await sleep(150); }
    return true;`);
  await app.run(`${HELPERS} press(await wait('[data-testid="cull-output-button"]:not([disabled])', 10000)); await wait('[data-testid="cull-output-panel"]');`);
  const selection = join(app.home, 'out', 'selection');
  const delivery = join(app.home, 'out', 'delivery');
  const edit = join(app.home, 'out', 'edit');
  for (const folder of [selection, delivery, edit]) mkdirSync(folder, { recursive: true });
  await app.run(`${HELPERS}
    for (const kind of ['selection', 'delivery', 'edit']) {
      const box = await wait('[data-testid="cull-output-' + kind + '"]');
      if (!box.checked) click(box);
      await wait('[data-testid="cull-output-choose-' + kind + '"]');
    }
    return true;`);
  await chooseFolder(app, 'cull-output-choose-selection', selection);
  await chooseFolder(app, 'cull-output-choose-delivery', delivery);
  await chooseFolder(app, 'cull-output-choose-edit', edit);
  const summary = await app.run(`${HELPERS} return text('[data-testid="cull-output-summary"]');`);
  await shot(app, 'cull-output-panel');
  await app.run(`${HELPERS}
    press(await wait('[data-testid="cull-output-write"]:not([disabled])'));
    press(await wait('[data-testid="confirm-dialog-confirm"]'));
    return true;`);
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="cull-output-running"], [data-testid="cull-output-report"]'));`, 20000, 'the run');
  await shot(app, 'cull-output-running');
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="cull-output-report"]'));`, 60000, 'the report');
  const report = await app.run(`return [...document.querySelectorAll('[data-testid="cull-output-report"] li')].map((li) => li.dataset.testid);`);
  await shot(app, 'cull-output-report');
  assert.ok(report.includes('cull-report-xmp') || report.includes('cull-report-noSidecar'), `the report names the sidecars (${report})`);
  assert.ok(report.includes('cull-report-tagged'), `the report names the colour tags (${report})`);
  assert.ok(report.includes('cull-report-selected') && report.includes('cull-report-delivered'), `the report names the copies (${report}); summary ${summary}`);
  const selected = readdirSync(selection).filter((n) => !n.startsWith('.'));
  const delivered = readdirSync(delivery).filter((n) => !n.startsWith('.'));
  const picked = Number((summary.match(/\d+/) ?? ['0'])[0]);
  assert.ok(picked >= 3, `the summary counts the picks (${summary})`);
  assert.equal(selected.length, picked, `a selection copy per pick (${selected})`);
  assert.equal(delivered.length, picked, `a delivery copy per pick (${delivered})`);
  // Every frame has its RAW, so the edit folder holds an unchanged copy of each picked RAW, and
  // the sidecars lie beside the RAWs.
  assert.ok(report.includes('cull-report-edit'), `the report names the edit copies (${report})`);
  const edited = readdirSync(edit).filter((n) => /\.nef$/i.test(n));
  assert.equal(edited.length, picked, `an edit copy per pick (${readdirSync(edit)})`);
  for (const name of edited) {
    assert.ok(raws.includes(name), `${name} is one of the shoot's RAWs`);
    assert.ok(readFileSync(join(edit, name)).equals(readFileSync(join(shoot, name))), `${name} is copied unchanged`);
  }
  const sidecars = readdirSync(shoot).filter((n) => /\.xmp$/i.test(n));
  assert.ok(sidecars.length >= picked, `a sidecar per picked RAW at least (${sidecars})`);
  for (const name of sidecars) assert.ok(raws.some((raw) => raw.replace(/\.NEF$/, '') === name.replace(/\.xmp$/i, '')), `${name} belongs to a RAW`);
  console.log(`shoot after the output: ${readdirSync(shoot).join(' ')}`);

  // The selection file: its estimate, a folder from the dialog, the file written as html.
  const files = join(app.home, 'out', 'files');
  mkdirSync(files, { recursive: true });
  await app.run(`${HELPERS}
    press(await wait('[data-testid="cull-export-tab-selection"]'));
    await wait('[data-testid="selection-form"]');
    return true;`);
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="selection-estimate"]'));`, 20000, 'the estimate');
  // The form's estimate after a change (its 300 ms pause included) beside the native estimate alone.
  const timing = await estimateTiming(app, 12, 'Wedding');
  console.log(`selection estimate of 12 frames: form ${timing.form} ms after the change, native estimate alone ${timing.native} ms`);
  await chooseFolder(app, 'selection-choose', files, 'selection-destination');
  await shot(app, 'selection-form');
  await app.run(`${HELPERS} press(await wait('[data-testid="selection-create"]:not([disabled])')); return true;`);
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="selection-result"], [data-testid="selection-failed"]'));`, 60000, 'the selection file');
  const failedText = await app.run(`return document.querySelector('[data-testid="selection-failed"]')?.textContent ?? null;`);
  assert.equal(failedText, null, 'the selection file is made');
  const written = readdirSync(files);
  assert.deepEqual(written, ['wedding-selection.html'], 'one html file named after the title');
  assert.match(readFileSync(join(files, written[0]), 'utf8').slice(0, 200), /<!doctype html|<html/i, 'the file is html');
  const fileLabel = await app.run(`return document.querySelector('[data-testid="selection-result"] li')?.textContent ?? '';`);
  const fileCode = (fileLabel.match(/S\d+-([23456789A-HJKMNP-Z]{6})/) ?? [])[1];
  assert.ok(fileCode, `the result names the file's code (${fileLabel})`);
  await shot(app, 'selection-result');

  // The client's reply, made by the parser's own composer, pasted on the studio: the picks show.
  const [pickedReply] = Reply.compose({ kind: 'S', code: fileCode, heading: 'selection reply', title: 'Wedding', summary: ['Chosen photos'], lines: Reply.selectionLines(['IMG_0001.jpg', 'IMG_0002.jpg'], 'Lovely!') });
  await app.run(`${HELPERS}
    press(await wait('[data-testid="cull-export-close"]'));
    await gone('[data-testid="cull-export-window"]');
    paste(${JSON.stringify(pickedReply)});
    await wait('[data-testid="selection-notice"]', 15000);
    return true;`);
  await shot(app, 'selection-notice');
  const notice = await app.run(`return document.querySelector('[data-testid="selection-notice"]').textContent;`);
  assert.match(notice, /2 photos/, `the notice counts the picks (${notice})`);
  await app.run(`${HELPERS}
    press(await wait('[data-testid="selection-notice-show"]'));
    await steady();
    return true;`);
  const offline = await app.run(`return (await invoke('cull_offline_picks', { key: (await invoke('cull_recent'))[0].key })).picks.map((p) => p.name);`);
  assert.deepEqual(offline.map((n) => n.replace(/\.[^.]+$/, '')).sort(), ['IMG_0001', 'IMG_0002'], `the picks are stored for the shoot (${JSON.stringify(offline)})`);
  await shot(app, 'client-picks');

  // A selection reply of a code this computer never made is refused in its dialog.
  const [message] = Reply.compose({ kind: 'S', code: '7K3FQ2', heading: 'selection reply', title: 'Wedding', summary: ['Chosen photos'], lines: Reply.selectionLines(['IMG_0001.jpg'], null) });
  await app.run(`${HELPERS}
    paste(${JSON.stringify(message)});
    await until(() => document.body.textContent.includes('7K3FQ2'), 'the refusal', 10000);
    return true;`);
  await shot(app, 'selection-reply-refused');
  await app.run(`${HELPERS} press(await wait('[data-testid="alert-dialog-confirm"], [data-testid="confirm-dialog-confirm"]')); return true;`);

  // The timed runs on 1,000 small frames, 500 of them picked, opened from the home page.
  const large = mkdtempSync(join(tmpdir(), 'corvane-cull-large-'));
  try {
    const largeShoot = makeLargeShoot(large, 1000);
    await app.run(`
      const opened = await invoke('cull_open_folder', { folder: ${JSON.stringify(largeShoot)} });
      const marks = {};
      for (const frame of opened.frames.slice(0, 500)) marks[frame.name] = { level: 'keep' };
      await invoke('cull_save_marks', { settings: opened.settings, marks, generation: opened.generation });
      await invoke('cull_close');
      return true;`);
    const largeHome = await stopKeepingHome(app);
    app = await startWithHome({ binary, env, home: largeHome });
    await app.run(`${HELPERS} press(await wait('[data-testid="home-cull-open-0"]', 20000));`);
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="culling-workspace"]'));`, 30000, 'the large shoot');
    // Measuring is stopped, so that only the output works beside the page.
    await app.run(`await invoke('cull_cancel'); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', bubbles: true })); return true;`);
    await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]') && Boolean(document.querySelector('.cull-grid__scroll [data-testid="cull-cell"]'));`, 60000, 'the grid of the large shoot');
    const copies = join(large, 'selection');
    mkdirSync(copies);
    await app.run(`${HELPERS}
      press(await wait('[data-testid="cull-output-button"]:not([disabled])', 10000));
      await wait('[data-testid="cull-output-panel"]');
      for (const [kind, on] of [['selection', true], ['delivery', false], ['edit', false]]) {
        const box = await wait('[data-testid="cull-output-' + kind + '"]');
        if (box.checked !== on) click(box);
      }
      await wait('[data-testid="cull-output-choose-selection"]');
      return true;`);
    await chooseFolder(app, 'cull-output-choose-selection', copies);
    const largeSummary = await app.run(`${HELPERS} return text('[data-testid="cull-output-summary"]');`);
    assert.match(largeSummary, /^500 picked/, `the large shoot's picks are in the output step (${largeSummary})`);
    // Write, confirm, hide the window and follow the run, all in one script of the page.
    const run = await app.run(`${HELPERS}
      press(await wait('[data-testid="cull-output-write"]:not([disabled])'));
      const confirm = await Promise.race([wait('[data-testid="confirm-dialog-confirm"]', 20000).catch(() => null), wait('[data-testid="cull-output-running"]', 20000).catch(() => null)]);
      if (confirm?.dataset.testid === 'confirm-dialog-confirm') press(confirm);
      return await (async () => { ${FOLLOW_OUTPUT} })();`);
    const fixed = (x) => x.toFixed(1);
    console.log(
      `output of 500 picked frames (${largeSummary}), the window hidden at once: percentage shown ${Math.round(run.ms)} ms, ${run.updates} percentage updates, ` +
        `longest time between two ${fixed(run.longest)} ms (proposal: at most 500 ms); grid scrolled ${Math.round(run.moved)} px in ${run.frames} frames, ` +
        `page work median ${fixed(run.work.median)} ms, p95 ${fixed(run.work.p95)} ms, max ${fixed(run.work.max)} ms; ` +
        `frame interval median ${fixed(run.gaps.median)} ms, p95 ${fixed(run.gaps.p95)} ms, ${run.gaps.over} over 16.7 ms; ${readdirSync(copies).length} copies written`,
    );
    await app.run(`${HELPERS}
      press(await wait('[data-testid="cull-output-button"]:not([disabled])', 10000));
      await wait('[data-testid="cull-output-report"], [data-testid="cull-output-failed"]', 60000);
      press(await wait('[data-testid="cull-export-tab-selection"]'));
      await wait('[data-testid="selection-form"]');
      return true;`);
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="selection-estimate"]'));`, 20000, 'the estimate of the picks');
    const large1000 = await estimateTiming(app, 1000, 'shoot');
    const alone = nativeEstimateAlone(largeShoot, estimateRequest(1000, 'shoot'));
    console.log(
      `selection estimate of 1,000 frames: form ${large1000.form} ms after the change (proposal: within 2,000 ms); native estimate through the page ${large1000.native} ms, ` +
        `alone in corvane-invoke ${alone === null ? 'not built' : `${Math.round(alone)} ms`}`,
    );
    await app.run(`${HELPERS} press(await wait('[data-testid="cull-export-close"]')); await gone('[data-testid="cull-export-window"]'); return true;`);
  } finally {
    // A run that failed mid-write may still be placing copies: retry, so the first error is the one shown.
    rmSync(large, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
  const albumHome = await stopKeepingHome(app);

  // An album project with a registered proof package; its reply pasted on the album workspace.
  app = await startWithHome({ binary, env, home: albumHome });
  const project = join(app.home, 'Anna and Tom.albumproj');
  await saveNewProject(app, project, 'Anna and Tom');
  const projectHome = await stopKeepingHome(app);
  app = await startWithHome({ binary, env, home: projectHome, args: [project] });
  await app.waitFor(`return Boolean(document.querySelector('[data-testid="album-studio"]'));`, 20000, 'the album studio');
  const label = await app.run(`
    const album = await invoke('open_project', { path: ${JSON.stringify(project)} });
    const summary = await invoke('export_proof_package', { album, path: ${JSON.stringify(join(projectHome, 'proof.html'))}, options: { title: 'Anna and Tom', longEdgePx: 800 }, progress: '__CHANNEL__:1', projectPath: ${JSON.stringify(project)} });
    return summary.replyLabel;`);
  const code = String(label).split('-')[1];
  const [albumReply] = Reply.compose({
    kind: 'A', code, heading: 'album reply', title: 'Anna and Tom', summary: ['1 spread with changes'],
    lines: Reply.albumLines({ approved: [], changes: [1], notes: [{ spread: 1, photo: null, replace: false, text: 'A warmer colour, please' }] }),
  });
  await app.run(`${HELPERS}
    paste(${JSON.stringify(albumReply)});
    await wait('[data-testid="album-reply-notice"]', 15000);
    press(await wait('[data-testid="album-reply-show"]'));
    await wait('[data-testid="client-notes-panel"]', 10000);
    return true;`);
  await shot(app, 'client-notes-panel');
  const done = await app.run(`${HELPERS}
    const box = await wait('[data-testid="client-note-done"]');
    click(box);
    await until(() => document.querySelector('[data-testid="client-note"]')?.className.includes('client-note--done'), 'the note ticked off', 10000);
    const notes = await invoke('list_client_notes', { path: ${JSON.stringify(project)} });
    return notes.filter((n) => n.resolved).length;`);
  assert.equal(done, 1, 'one note is marked done in the project');
  await shot(app, 'client-notes-done');

  // Import Client Reply… of the project menu, given a file that is not a client reply.
  const notReply = join(projectHome, 'not-a-reply.json');
  writeFileSync(notReply, JSON.stringify({ format: 'something.else', version: 1 }));
  const notesBefore = await app.run(`return (await invoke('list_client_notes', { path: ${JSON.stringify(project)} })).length;`);
  await answerFileDialog(
    app,
    `${HELPERS}
      press(await wait('[data-testid="project-menu-trigger"]'));
      press(await wait('[data-testid="project-import-reply"]:not([data-disabled])'));
      return true;`,
    notReply,
    `return Boolean(document.querySelector('[data-testid="alert-dialog"]'));`,
    `return document.body.innerText.slice(0, 300);`,
    'Import Client Reply…',
  );
  const refusal = await app.run(`return document.querySelector('[data-testid="alert-dialog"]').textContent;`);
  assert.match(refusal, /This file is not a client reply\./, `the import says why (${refusal})`);
  await shot(app, 'reply-file-refused');
  await app.run(`${HELPERS} press(await wait('[data-testid="alert-dialog-confirm"]')); await gone('[data-testid="alert-dialog"]'); return true;`);
  const notesAfter = await app.run(`return (await invoke('list_client_notes', { path: ${JSON.stringify(project)} })).length;`);
  assert.equal(notesAfter, notesBefore, 'a refused file leaves the notes as they were');

  // The paste dialog, opened from the album bar.
  await app.run(`${HELPERS} press(await wait('[data-testid="reply-paste-open"]')); await wait('[data-testid="reply-paste-dialog"]'); return true;`);
  await shot(app, 'reply-paste-dialog');
  assert.ok(existsSync(project));
  console.log('cull output scenario passed');
} catch (error) {
  console.error(error);
  if (app) await shot(app, 'failure').catch(() => undefined);
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
