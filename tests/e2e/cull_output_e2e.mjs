// The cull output step and client replies in the real application:
//   node cull_output_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (inside xvfb-run)
// A generated shoot is opened from the home page and measured, a few frames are culled by
// keys, and the output step writes XMP sidecars, colour tags, a selection folder and delivery
// copies into folders chosen in the desktop's folder dialog; the report is read and the files
// are checked on disk. An offline selection file is made with its estimate, the client's reply
// made by the parser's composer is pasted and its picks are stored; a reply of a code this
// computer never made shows its refusal. In an album project a proof package is registered, the album reply made by the
// parser's own composer is pasted on the album workspace, its notes show in the notes panel
// and one is ticked off. Screenshots go to OUT_DIR/screenshots.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, hasProgram, xdotool } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
if (!hasProgram('WebKitWebDriver') || !hasProgram('xdotool')) process.exit(77);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The parser and composer the offline pages carry, loaded as they are.
const replySource = readFileSync(new URL('../../resources/client_packages/reply_message.js', import.meta.url), 'utf8');
const Reply = new Function(`${replySource.replace(/^export .*$/gm, '')}; return CorvaneReply;`)();

const HELPERS = `${PAGE_HELPERS}
  const keyDown = (k, extra = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  const click = (node) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  const text = (sel) => (document.querySelector(sel)?.textContent ?? '');
  const until = async (test, what, ms = 10000) => {
    const end = Date.now() + ms;
    while (!test()) {
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await sleep(50);
    }
  };
  const paste = (value) => {
    const data = new DataTransfer();
    data.setData('text/plain', value);
    document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  };
`;

async function shot(app, name) {
  writeFileSync(join(screenshots, `${name}.png`), await app.screenshot());
}

const visibleWindows = () => new Set(xdotool('search', '--onlyvisible', '--name', '.').stdout.split('\n').filter(Boolean));

/** Presses a button that opens the desktop's folder dialog and answers it with `folder`. */
async function chooseFolder(app, testId, folder, pathTestId = testId.replace('choose', 'path')) {
  const before = visibleWindows();
  await app.run(`document.querySelector('[data-testid="${testId}"]').click(); return true;`);
  let dialog;
  for (let i = 0; i < 80 && !dialog; i++) {
    dialog = [...visibleWindows()].find((id) => !before.has(id));
    if (!dialog) await sleep(100);
  }
  assert.ok(dialog, `a folder dialog came up for ${testId}`);
  await sleep(500);
  xdotool('windowfocus', '--sync', dialog);
  // Out of the Recent list first (the Home place in the side bar), where a typed folder is taken.
  const geometry = xdotool('getwindowgeometry', dialog).stdout;
  const [, x, y] = geometry.match(/Position: (\d+),(\d+)/) ?? [0, '0', '0'];
  xdotool('mousemove', String(Number(x) + 60), String(Number(y) + 58));
  xdotool('click', '1');
  await sleep(500);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  xdotool('type', '--window', dialog, '--delay', '5', folder);
  await sleep(300);
  const chosen = `return document.querySelector('[data-testid="${pathTestId}"]')?.textContent === ${JSON.stringify(folder)};`;
  // Return selects the typed folder, or first opens it; a second Return then selects it.
  for (let i = 0; i < 3; i++) {
    if (!visibleWindows().has(dialog)) break;
    xdotool('windowfocus', '--sync', dialog);
    xdotool('key', '--clearmodifiers', 'Return');
    await sleep(1000);
  }
  try {
    await app.waitFor(chosen, 10000, `the folder of ${testId}`);
  } catch (error) {
    const shown = await app.run(`return document.querySelector('[data-testid="${pathTestId}"]')?.textContent;`);
    spawnSync('import', ['-window', 'root', join(screenshots, 'folder-dialog.png')]);
    throw new Error(`${error.message}: shows ${shown}, dialog still open ${visibleWindows().has(dialog)}`);
  }
}

let app;
try {
  app = new App({ binary, env });
  await app.start();
  await app.waitForMainWindow();
  const shoot = join(app.home, 'Wedding');
  makeShoot(shoot, imageTool, 12, () => [480, 320]);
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
  mkdirSync(selection, { recursive: true });
  mkdirSync(delivery, { recursive: true });
  await app.run(`${HELPERS}
    const box = await wait('[data-testid="cull-output-selection"]');
    if (!box.checked) click(box);
    await wait('[data-testid="cull-output-choose-selection"]');
    return true;`);
  await chooseFolder(app, 'cull-output-choose-selection', selection);
  await chooseFolder(app, 'cull-output-choose-delivery', delivery);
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
  assert.ok(report.includes('cull-report-xmp') || report.includes('cull-report-xmpNoRaw'), `the report names the sidecars (${report})`);
  assert.ok(report.includes('cull-report-tagged'), `the report names the colour tags (${report})`);
  assert.ok(report.includes('cull-report-selected') && report.includes('cull-report-delivered'), `the report names the copies (${report}); summary ${summary}`);
  const selected = readdirSync(selection).filter((n) => !n.startsWith('.'));
  const delivered = readdirSync(delivery).filter((n) => !n.startsWith('.'));
  const picked = Number((summary.match(/\d+/) ?? ['0'])[0]);
  assert.ok(picked >= 3, `the summary counts the picks (${summary})`);
  assert.equal(selected.length, picked, `a selection copy per pick (${selected})`);
  assert.equal(delivered.length, picked, `a delivery copy per pick (${delivered})`);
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
  const timing = await app.run(`${HELPERS}
    const before = text('[data-testid="selection-estimate"]');
    const start = performance.now();
    click(await wait('[data-testid="selection-all"]'));
    await until(() => text('[data-testid="selection-estimate"]') !== before && document.querySelector('[data-testid="selection-estimate"]'), 'the new estimate', 20000);
    const form = performance.now() - start;
    const frames = Array.from({ length: 12 }, (_, i) => i);
    const options = { title: 'Wedding', note: null, limit: null, pin: null, locale: 'en', longEdgePx: 1024, imageFormat: 'webp', studioName: null, studioLogoPath: null, studioEmail: null, studioWhatsapp: null };
    const nativeStart = performance.now();
    await invoke('cull_selection_estimate', { request: { frames, recommended: [], options } });
    return { form: Math.round(form), native: Math.round(performance.now() - nativeStart) };`);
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
    await sleep(500);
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
