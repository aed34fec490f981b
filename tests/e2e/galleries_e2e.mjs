// The galleries studio in the real application, against the fake gallery service and a private
// Secret Service holding a seeded session:
//   node galleries_e2e.mjs BINARY CORVANE_IMAGE BUILD_DIR   (under an Xvfb and with_keyring.sh)
// The empty panel; a generated shoot culled with 12 picks and sent as a selection gallery, its
// upload followed on the top-bar button; the client's answer posted by the fake, shown, its
// picks marked in the culling studio and copied to an edit folder chosen in the desktop's dialog;
// the message, link and code copied (read back from the X clipboard), mail, web mail and WhatsApp
// handed to the desktop, the QR shown, the edits locked, the gallery extended, its code renewed
// and unlocked and the gallery deleted, each checked at the service; the quota and cancelled
// outcomes; a fault run (expired permits, then 503s) ending "Incomplete" and resumed; the shoot
// flowed into an album sent for approval past the print-readiness check, the client's change
// request taken into the album's notes. Then, over 200 galleries written as records, one answered
// with 1,500 photos: the panel's opening beside the parse of the gallery_list reply alone, and a
// scripted scroll of the selection grid with the grid's own render time per frame and the
// animation-frame gaps (printed as "figure:" lines, not asserted).
// Screenshots go to BUILD_DIR/e2e-screenshots/galleries. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chooseFolder as chooseFolderIn } from './desktop_dialogs.mjs';
import { startFakeService, seedSession } from './fake_service.mjs';
import { App, hasProgram, mainWindowId, xdotool } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, imageTool, buildDir] = process.argv.slice(2);
const screenshots = join(buildDir, 'e2e-screenshots', 'galleries');
mkdirSync(screenshots, { recursive: true });
for (const tool of ['WebKitWebDriver', 'secret-tool', 'xclip', 'xdotool']) if (!hasProgram(tool)) process.exit(77);
if (!process.env.DBUS_SESSION_BUS_ADDRESS) process.exit(77);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const started = Date.now();
const step = (text) => console.log(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${text}`);

// The fake service, on a port of its own.
const { child: fake, base } = await startFakeService(buildDir, 'corvane-galleries-fake-');
const TOKEN = 'abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst';
const call = async (method, path, body) => {
  const response = await fetch(base + path, {
    method,
    // A fresh connection each time: on a kept one each request waits out the delayed ACK.
    headers: { Authorization: `Bearer ${TOKEN}`, Connection: 'close' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(response.ok, `${method} ${path}: ${response.status}`);
  const text = await response.text();
  return text ? JSON.parse(text) : null;
};
const fakePost = (path, body) => call('POST', path, body);
const requests = () => call('GET', '/__fake/requests');
const countOf = async (route) => (await requests()).filter((r) => r.route === route).length;
const fakeGallery = async (id) => (await call('GET', '/__fake/galleries')).find((g) => g.id === id);

// The seeded session: the keyring holds it as a sign-in would have left it, the fake knows it.
await seedSession(base, TOKEN);
await fakePost('/__fake/settings', { galleries: { used: 0, limit: 1000 } });

// The desktop's opener: records the address it is handed (mail, web mail, WhatsApp).
const bin = mkdtempSync(join(tmpdir(), 'corvane-opener-'));
const opened = join(bin, 'opened');
writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
chmodSync(join(bin, 'xdg-open'), 0o755);
const openedLines = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

const env = { FOLIOHARBOR_SKIP_SPLASH: '1', CORVANE_SERVICE_URL: base, PATH: `${bin}:${process.env.PATH}` };
const HELPERS = `${PAGE_HELPERS}
  const keyDown = (k, extra = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  const byText = (sel, text) => [...document.querySelectorAll(sel)].find((n) => n.textContent.trim().startsWith(text));
  // The culling studio's "Send to client", once it is enabled, and its form.
  const openSendForm = async () => {
    const end = Date.now() + 10000;
    let button;
    while (!(button = byText('[data-testid="culling-workspace"] button:not([disabled])', 'Send to client'))) {
      if (Date.now() > end) throw new Error('no Send to client button');
      await sleep(50);
    }
    press(button);
    await wait('[data-testid="gallery-send-form"]');
  };
`;
let app;
const shot = async (name) => writeFileSync(join(screenshots, `${name}.png`), await app.screenshot());
const click = (testId, ms = 15000) => app.run(`${HELPERS} press(await wait('[data-testid="${testId}"]:not([disabled])', ${ms})); return true;`);
const present = (css, ms = 20000) => app.waitFor(`return !!document.querySelector(${JSON.stringify(css)});`, ms, css);
const absent = (css, ms = 20000) => app.waitFor(`return !document.querySelector(${JSON.stringify(css)});`, ms, `${css} gone`);
const textOf = (css) => app.run(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null;`);
const clipboard = () => spawnSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8' }).stdout;
/** A pointer click through the X server (the clipboard takes only a person's gesture). */
const realClick = async (testId) => {
  const at = await app.run(`${HELPERS} const r = (await wait('[data-testid="${testId}"]:not([disabled])')).getBoundingClientRect();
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
};
const openPanel = () => app.run(`window.__corvane.emit('menu-command', 'view.studio.galleries'); return true;`);
const checkNow = async () => {
  await click('galleries-check-now');
  // The button is disabled while the poll runs; enabled again once it has ended.
  await present('[data-testid="galleries-check-now"]:not([disabled])');
};
/** Presses a button that opens the desktop's folder dialog and answers it with `folder`; waits
 * until `pathTestId` shows it. */
const chooseFolder = (testId, folder, pathTestId) => chooseFolderIn(app, testId, folder, pathTestId, screenshots);
/** Waits until `test()` (async, in this process) answers true. */
const until = async (test, what, ms = 30000) => {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
};
const galleryIds = async () => (await call('GET', '/__fake/galleries')).map((g) => g.id);

let failed = false;
try {
  app = new App({ binary, env });
  await app.open();
  const shoot = join(app.home, 'Garden Party');
  makeShoot(shoot, imageTool, 16, () => [480, 320]);
  await app.run(`await invoke('cull_open_folder', { folder: ${JSON.stringify(shoot)} }); await invoke('cull_close');`);
  const home = await stopKeepingHome(app);
  app = await startWithHome({ binary, env, home });

  await app.run(`${HELPERS} press(await wait('[data-testid="home-cull-open-0"]', 20000)); return true;`);
  await present('[data-testid="culling-workspace"]');
  await absent('[data-testid="cull-progress"]', 120000);

  // The empty panel, signed in: the service's galleries are asked for, none are there.
  await openPanel();
  await present('[data-testid="galleries-empty"]');
  await app.waitFor(`return document.querySelector('[data-testid="galleries-empty"]')?.textContent.includes('Album Studio');`, 10000, 'the empty text');
  await shot('empty');
  await app.run(`${HELPERS} keyDown('Escape'); return true;`);
  await absent('[data-testid="galleries-empty"]');
  step('empty panel');

  // The shoot, culled by keys: 12 picks and 4 rejects (unmarked frames count as suggested keeps).
  await app.run(`${HELPERS}
    for (let i = 0; i < 16; i++) { keyDown(i < 12 ? 'p' : 'x'); await sleep(120); }
    return true;`);
  step('12 picks');

  // The send dialog from the culling studio.
  await app.run(`${HELPERS}
    await openSendForm();
    type(await wait('[data-testid="gallery-send-title"]'), 'Garden Party');
    type(await wait('[data-testid="gallery-send-names"]'), 'Ada & Charles');
    type(await wait('[data-testid="gallery-send-studio"]'), 'Studio North');
    type(await wait('[data-testid="gallery-send-contact"]'), 'hello@studio.example');
    type(await wait('[data-testid="gallery-send-limit"]'), '5');
    return true;`);
  await app.waitFor(`return /12/.test(document.querySelector('[data-testid="gallery-send-submit"]')?.textContent ?? '');`, 10000, 'the 12 photos in the send button');
  await shot('send-dialog');
  // The upload is slowed a little so that the top bar's progress can be seen.
  await fakePost('/__fake/fault', { route: 'upload', kind: 'delay', delayMs: 400, count: 12 });
  await click('gallery-send-submit');
  await present('[data-testid="galleries-button-progress"]', 60000);
  const progress = await textOf('[data-testid="galleries-button-progress"]');
  assert.match(progress, /^(\d+%|…)$/, `the top bar's progress: ${progress}`);
  await shot('uploading');
  await absent('[data-testid="galleries-button-progress"]', 90000);
  const [selectionId] = await galleryIds();
  await until(async () => (await fakeGallery(selectionId))?.items.filter((i) => i.uploaded).length === 12, 'the 12 photos at the service');
  let online = await fakeGallery(selectionId);
  assert.equal(online.items.length, 12);
  assert.ok(online.items.every((i) => i.received > 0), 'every photo arrived whole');
  assert.deepEqual(online.items.map((i) => i.name.replace(/\.[a-z]+$/i, '')).sort(), Array.from({ length: 12 }, (_, i) => `IMG_${String(i + 1).padStart(4, '0')}`));
  await present(`[data-testid="gallery-row-${selectionId}"]`);
  await shot('list');
  step('selection gallery sent and uploaded');

  // The client answers: five photos, one with a note.
  const picked = online.items.slice(0, 5).map((i, n) => ({ id: i.id, name: i.name, note: n === 1 ? 'Brighter, please' : null }));
  await fakePost('/__fake/answer', {
    id: selectionId,
    result: {
      client: { name: 'Ada', message: 'These five!', submittedAt: Date.now() },
      selection: picked,
      approvals: [],
      notes: [],
      album: { approvedAt: null, name: null },
    },
  });
  await checkNow();
  await click(`gallery-row-${selectionId}`);
  await click('gallery-tab-select');
  await app.waitFor(`return document.querySelectorAll('[data-testid="gallery-photo"]').length === 5;`, 20000, 'the five chosen photos');
  await click('gallery-photos-noted');
  await app.waitFor(`return document.querySelectorAll('[data-testid="gallery-photo"]').length === 1;`, 10000, 'the noted photo');
  await click('gallery-photos-all');
  await shot('detail-selection');
  const result = await countOf('result');
  assert.ok(result >= 1, 'the answer was fetched');
  step('the answer shown');

  // The client's picks taken into the culling studio: "Show in Culling Studio" shows the shoot
  // filtered to them, each frame marked as the client's.
  await click('gallery-show-culling');
  await absent('[data-testid="galleries-panel"]');
  await present('[data-testid="culling-workspace"]');
  await app.waitFor(
    `const thumbs = [...document.querySelectorAll('[data-testid="cull-strip-thumb"]')];
     return thumbs.length === 5 && thumbs.every((t) => t.querySelector('.cull-thumb__client'));`,
    15000,
    "the client's five picks marked in the culling studio",
  );
  const marked = await app.run(`return [...document.querySelectorAll('[data-testid="cull-strip-thumb"]')].map((t) => t.dataset.name);`);
  assert.deepEqual(marked.map((n) => n.replace(/\.[a-z]+$/i, '')).sort(), picked.map((p) => p.name.replace(/\.[a-z]+$/i, '')).sort());
  await shot('culling-client-picks');
  step("the client's picks in the culling studio");

  // The selection taken in: the five photos copied by the cull output into an edit folder chosen
  // in the desktop's dialog (a JPEG shoot has no RAWs, so their JPEGs are copied), and the answer
  // counted as taken in.
  await openPanel();
  await click(`gallery-row-${selectionId}`);
  await click('gallery-tab-select');
  await present('[data-testid="gallery-edit-choose"]');
  const editFolder = join(home, 'Edit');
  mkdirSync(editFolder, { recursive: true });
  await chooseFolder('gallery-edit-choose', editFolder, 'gallery-edit-folder');
  await click('gallery-edit-copy');
  await present('[data-testid="gallery-edit-noraw"]');
  await shot('take-in-no-raw');
  await click('gallery-edit-noraw-copy');
  await present('[data-testid="gallery-edit-done"]', 60000);
  const copiedFiles = readdirSync(editFolder).filter((f) => /\.jpe?g$/i.test(f));
  assert.deepEqual(copiedFiles.map((f) => f.replace(/\.[a-z]+$/i, '')).sort(), picked.map((p) => p.name.replace(/\.[a-z]+$/i, '')).sort(), `the edit copies: ${readdirSync(editFolder)}`);
  await shot('take-in-done');
  step('selection copied to the edit folder');

  // Sharing: the message copied as the client gets it, the mail handed to the desktop, the QR.
  await openPanel();
  await click(`gallery-row-${selectionId}`);
  await click('gallery-tab-share');
  await present('[data-testid="gallery-share"]');
  const url = await textOf('[data-testid="gallery-url"]');
  online = await fakeGallery(selectionId);
  assert.equal(url, `${base}/g/${selectionId}`);
  assert.equal((await textOf('[data-testid="gallery-pin"]')).replace(/\s/g, ''), online.pin);
  await realClick('gallery-copy-message');
  await app.waitFor(`return document.querySelector('[data-testid="gallery-copy-message"]')?.textContent === 'Copied';`, 20000, 'Copied');
  await until(async () => clipboard().includes(url), 'the message on the clipboard', 10000);
  const copied = clipboard();
  assert.equal(copied, await textOf('[data-testid="gallery-message"]'), 'the clipboard holds the message shown');
  assert.ok(copied.includes(online.pin.slice(0, 3)) && copied.includes(online.pin.slice(3)), `the code is in the message: ${copied}`);
  await realClick('gallery-copy-code');
  await until(async () => clipboard() === online.pin, 'the code alone on the clipboard', 10000);
  await app.run(`${HELPERS}
    press(await wait('[data-testid="gallery-other-ways"]'));
    press(await wait('[data-testid="gallery-share-email"]'));
    return true;`);
  await until(async () => openedLines().some((l) => l.startsWith('mailto:')), 'the mail handed to the opener', 10000);
  await click('gallery-other-ways');
  const mail = decodeURIComponent(openedLines().find((l) => l.startsWith('mailto:')));
  assert.ok(mail.includes(url), `the mail carries the link: ${mail}`);
  for (const way of ['gmail', 'whatsapp']) {
    const before = openedLines().length;
    await app.run(`${HELPERS}
      const more = await wait('[data-testid="gallery-other-ways"]');
      if (!more.closest('details').open) press(more);
      press(await wait('[data-testid="gallery-share-${way}"]'));
      return true;`);
    await until(async () => openedLines().length > before, `the ${way} address handed to the opener`, 10000);
    const address = openedLines()[before];
    assert.match(address, /^https:\/\//, `${way}: ${address}`);
    assert.ok(decodeURIComponent(address).includes(url), `${way} carries the link: ${address}`);
  }
  await realClick('gallery-copy-link');
  await until(async () => clipboard() === url, 'the link alone on the clipboard', 10000);
  await click('gallery-qr-toggle');
  await present('[data-testid="gallery-qr"] svg path');
  const qr = await app.run(`const svg = document.querySelector('[data-testid="gallery-qr"] svg');
    return { box: svg.getAttribute('viewBox'), d: svg.querySelector('path').getAttribute('d').length };`);
  assert.match(qr.box, /^-4 -4 \d+ \d+$/, `the QR's quiet zone: ${qr.box}`);
  assert.ok(qr.d > 100, 'the QR has modules');
  await shot('detail-share');
  step('message copied, mail opened, QR shown');

  // Management, each checked at the service: edits locked, extended by 3 days, a new code.
  await click('gallery-lock-edits');
  await until(async () => (await fakeGallery(selectionId)).editsLocked, 'the edits locked at the service');
  await present('[data-testid="gallery-lock-edits"]:checked:not([disabled])');
  const expiresBefore = (await fakeGallery(selectionId)).expiresAt;
  await app.run(`${HELPERS} choose(await wait('[data-testid="gallery-extend-days"]'), '3'); return true;`);
  await app.waitFor(`return /3/.test(document.querySelector('[data-testid="gallery-extend"]')?.textContent ?? '');`, 20000, 'Extend by 3 Days');
  await click('gallery-extend');
  await until(async () => (await fakeGallery(selectionId)).expiresAt === expiresBefore + 3 * 86400000, 'the gallery extended by 3 days');
  await present('[data-testid="gallery-extend"][disabled]');
  const pinBefore = online.pin;
  await click('gallery-new-pin');
  await present('[data-testid="confirm-dialog"]');
  await shot('new-code-question');
  await click('confirm-dialog-confirm');
  await until(async () => (await fakeGallery(selectionId)).pin !== pinBefore, 'a new code at the service');
  const pinAfter = (await fakeGallery(selectionId)).pin;
  await app.waitFor(`return document.querySelector('[data-testid="gallery-pin"]')?.textContent.replace(/\\s/g, '') === ${JSON.stringify(pinAfter)};`, 10000, 'the new code shown');
  await shot('detail-manage');
  // Too many wrong codes at the service: the next check shows "Unlock Code", which unlocks it.
  await call('POST', `/__fake/pin-lock?id=${selectionId}`);
  await checkNow();
  await click('gallery-unlock');
  await until(async () => (await requests()).some((r) => r.route === 'unlock' && r.status === 200), 'the code unlocked at the service');
  await checkNow();
  await absent('[data-testid="gallery-unlock"]');
  step('locked, extended, new code, unlocked');

  // Deleted: the service is asked once, the record stays on this computer as deleted.
  await click('gallery-delete');
  await present('[data-testid="confirm-dialog"]');
  await click('confirm-dialog-confirm');
  await until(async () => (await fakeGallery(selectionId)).deleted, 'the gallery deleted at the service');
  assert.equal((await requests()).filter((r) => r.route === 'delete' && r.status === 204).length, 1);
  await present('[data-testid="gallery-remove"]');
  await app.waitFor(`return document.querySelector('[data-testid="gallery-detail"] .gallery-badge--deleted')?.textContent === 'Deleted';`, 10000, 'the Deleted badge');
  await shot('deleted');
  step('deleted');

  // The month's quota used up: the send dialog says so and nothing is made.
  const sendToClient = () =>
    app.run(`${HELPERS}
      keyDown('Escape');
      await gone('[data-testid="galleries-panel"]');
      await openSendForm();
      type(await wait('[data-testid="gallery-send-title"]'), 'Garden Party, second look');
      type(await wait('[data-testid="gallery-send-studio"]'), 'Studio North');
      type(await wait('[data-testid="gallery-send-contact"]'), 'hello@studio.example');
      return true;`);
  await fakePost('/__fake/settings', { galleries: { used: 1000, limit: 1000 } });
  await sendToClient();
  await click('gallery-send-submit');
  await present('[data-testid="gallery-send-quota"]');
  assert.match(await textOf('[data-testid="gallery-send-quota"]'), /1,?000/);
  assert.equal((await galleryIds()).length, 1, 'no gallery made over the quota');
  await shot('outcome-quota');
  await fakePost('/__fake/settings', { galleries: { used: 1, limit: 1000 } });
  await click('gallery-send-back');
  await present('[data-testid="gallery-send-form"]');
  step('quota outcome');

  // A sending stopped while the service is slow to make the gallery: "Cancelled". The service
  // makes it anyway once its delay is over; nobody has its link.
  await fakePost('/__fake/fault', { route: 'create', kind: 'delay', delayMs: 3000, count: 1 });
  await click('gallery-send-submit');
  await present('[data-testid="gallery-send-running"]');
  await click('gallery-send-cancel');
  await present('[data-testid="gallery-send-cancelled"]', 30000);
  await shot('outcome-cancelled');
  // Stopped while the copies were made, nothing was asked; stopped in the slow request, its
  // gallery is made when the delay is over. Either way the next sending is slow no more.
  await until(async () => (await requests()).every((r) => r.route !== 'create' || r.status !== 0), 'the slow request answered', 15000);
  await fakePost('/__fake/reset-faults', {});
  const known = new Set(await galleryIds());
  const madeAfter = async (seen, what, ms) => {
    let id;
    await until(async () => (id = (await galleryIds()).find((g) => !seen.has(g))) !== undefined, what, ms);
    return id;
  };
  await click('gallery-send-back');
  await present('[data-testid="gallery-send-form"]');
  step('cancelled outcome');

  // The fault run: every permit expires at the first upload, so the first pass of all 12 photos
  // is refused and the permits are renewed; after that the service answers 503 to every upload,
  // and the gallery ends "Incomplete". It is resumed once the service is back.
  await fakePost('/__fake/fault', { route: 'upload', kind: 'expire', count: 1 });
  await fakePost('/__fake/fault', { route: 'upload', kind: 'status', status: 503, retryAfter: '0', count: -1, skip: 11 });
  await app.run(`${HELPERS}
    type(await wait('[data-testid="gallery-send-title"]'), 'Garden Party, second look');
    return true;`);
  await click('gallery-send-submit');
  const faultId = await madeAfter(known, 'the second gallery made');
  await present(`[data-testid="gallery-row-${faultId}"] .gallery-badge--incomplete`, 90000);
  await click(`gallery-row-${faultId}`);
  await click('gallery-tab-share');
  await present('[data-testid="gallery-resume-box"]');
  const seen = await requests();
  assert.ok(seen.some((r) => r.route === 'upload' && r.status === 403), 'an expired permit was refused');
  assert.ok(seen.some((r) => r.route === 'permits' && r.status === 200), 'the permits were renewed');
  assert.ok(seen.some((r) => r.route === 'upload' && r.status === 503), 'the service answered 503');
  assert.ok((await fakeGallery(faultId)).items.some((i) => !i.uploaded), 'photos are still to go');
  await shot('incomplete');
  await fakePost('/__fake/reset-faults', {});
  await click('gallery-resume');
  await until(async () => (await fakeGallery(faultId)).items.every((i) => i.uploaded), 'every photo uploaded after the resume', 60000);
  await present(`[data-testid="gallery-row-${faultId}"] .gallery-badge--open`, 30000);
  await absent('[data-testid="gallery-resume-box"]');
  await shot('resumed');
  step('fault run incomplete, then resumed');

  // The album sent for approval: the shoot's photos in a project, flowed into four spreads by the
  // auto-flow dialog and saved; "Send for Approval…" checks the print readiness before it sends.
  const project = join(home, 'Garden Party.albumproj');
  await saveNewProject(app, project, 'Garden Party Album');
  await stopKeepingHome(app);
  app = await startWithHome({ binary, env, home, args: [project, shoot] });
  await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    const end = Date.now() + 30000;
    while (document.querySelector('[data-testid="library-count"]')?.textContent !== '16' && Date.now() < end) await sleep(100);
    press(await wait('[data-testid="album-auto-flow"]:not([disabled])'));
    await wait('[data-testid="autoflow-dialog"]');
    press(await wait('[data-testid="autoflow-spreads-custom"]'));
    const count = await wait('[data-testid="autoflow-custom-count"]');
    count.focus();
    type(count, '4');
    count.blur();
    const overflow = document.querySelector('[data-testid="autoflow-overflow"] button');
    if (overflow) press(overflow);
    const build = await wait('[data-testid="autoflow-build"]');
    const ready = Date.now() + 30000;
    while (build.disabled && Date.now() < ready) await sleep(50);
    press(build);
    await gone('[data-testid="autoflow-dialog"]');
    window.__corvane.emit('menu-command', 'file.save');
    const saved = Date.now() + 20000;
    for (;;) {
      const album = await invoke('open_project', { path: ${JSON.stringify(project)} });
      if ((album.album ?? album).spreads.some((s) => s.elements.some((e) => e.kind === 'image' && e.photoId))) break;
      if (Date.now() > saved) throw new Error('the flowed album was not saved');
      await sleep(200);
    }
    return true;`);
  step('album flowed and saved');
  await click('topbar-send-approval');
  await present('[data-testid="gallery-send-form"]');
  const approvalForm = await app.run(`${HELPERS}
    const panel = await wait('[data-testid="preflight-panel"]', 20000);
    const end = Date.now() + 30000;
    while (!panel.querySelector('[data-testid="preflight-summary"], [data-testid="preflight-clean"], [data-testid="preflight-error"]')) {
      if (Date.now() > end) throw new Error('no print-readiness result');
      await sleep(50);
    }
    return { submit: document.querySelector('[data-testid="gallery-send-submit"]').textContent };`);
  assert.match(approvalForm.submit, /4/, `four spreads to send: ${approvalForm.submit}`);
  await shot('send-dialog-approval');
  // The photos are small for print: the check warns (acknowledged where it asks), then the
  // spreads are sent.
  await app.run(`${HELPERS}
    const ack = document.querySelector('[data-testid="preflight-panel"] [data-testid="preflight-continue"]');
    if (ack) { press(ack); await sleep(200); }
    const submit = document.querySelector('[data-testid="gallery-send-submit"]');
    if (submit) press(await wait('[data-testid="gallery-send-submit"]:not([disabled])'));
    return true;`);
  const approvalId = await madeAfter(new Set([...known, faultId]), 'the approval gallery made');
  await until(async () => {
    const g = await fakeGallery(approvalId);
    return g.items.length === 4 && g.items.every((i) => i.uploaded);
  }, 'the four spreads uploaded', 90000);
  await present(`[data-testid="gallery-row-${approvalId}"]`, 30000);
  step('album sent for approval');

  // The client approves a spread and asks for changes on another; the notes go into the album.
  const spreadItems = (await fakeGallery(approvalId)).items;
  await fakePost('/__fake/answer', {
    id: approvalId,
    result: {
      client: { name: 'Ada', message: null, submittedAt: null },
      selection: [],
      approvals: [
        { id: spreadItems[0].id, name: spreadItems[0].name, status: 'approved', note: null, held: false },
        { id: spreadItems[1].id, name: spreadItems[1].name, status: 'changes', note: 'A warmer photo here, please', held: false },
      ],
      notes: [],
      album: { approvedAt: null, name: null },
    },
  });
  await openPanel();
  await checkNow();
  await click(`gallery-row-${approvalId}`);
  await click('gallery-tab-approval');
  await app.waitFor(`return document.querySelector('[data-testid="gallery-detail"]')?.textContent.includes('A warmer photo here, please');`, 20000, 'the change request shown');
  await shot('detail-approval');
  await click('gallery-take-notes');
  await until(async () => {
    const record = JSON.parse(readFileSync(join(home, '.local', 'share', 'com.corvane.mac', 'galleries', `${approvalId}.json`), 'utf8'));
    return typeof record.applied?.approval?.hash === 'string';
  }, 'the approval marked as taken into the album', 20000);
  await absent('[data-testid="gallery-take-notes"]');
  const notes = await app.run(`return (await invoke('list_client_notes', { path: ${JSON.stringify(project)} })).map((n) => JSON.stringify(n));`);
  assert.ok(notes.some((n) => n.includes('A warmer photo here, please')), `the change request is among the album's client notes: ${notes}`);
  step('approval notes taken into the album');

  // The figures: 200 galleries on this computer and at the service, one of them answered with a
  // selection of 1,500 photos. The records are written as the program writes them (the code in
  // the file, moved to the keyring at the first listing), after the fault run's record.
  const recordsDir = join(home, '.local', 'share', 'com.corvane.mac', 'galleries');
  const earlier = readdirSync(recordsDir).filter((f) => f.endsWith('.json')).length; // all open but the deleted one
  const openCount = 200 + earlier - 1;
  const template = JSON.parse(readFileSync(join(recordsDir, `${faultId}.json`), 'utf8'));
  const big = 1500;
  // Made at the service 20 at a time.
  const makeOne = async (i) => {
    const title = i === 0 ? 'Big Day' : `Portraits ${String(i).padStart(3, '0')}`;
    const made = await fakePost('/v1/galleries', { title, selection: {} });
    const names = Array.from({ length: i === 0 ? big : 3 }, (_, n) => ({ name: `DSC_${String(n + 1).padStart(4, '0')}.jpg`, kind: 'photo', bytes: 200000 }));
    const items = (await fakePost(`/v1/galleries/${made.id}/items`, { items: names })).items;
    return {
      ...template,
      id: made.id,
      title,
      names: `Client ${i % 40}`,
      url: made.url,
      pin: made.pin,
      createdAt: Date.now() - (i + 1) * 3600000,
      expiresAt: made.expiresAt,
      state: 'open',
      unfinished: false,
      shoot: null,
      shootKey: null,
      applied: {},
      items: items.map((item) => ({ id: item.id, kind: 'photo', name: item.name, stem: item.name.replace(/\.jpg$/, '') })),
      skipped: [],
      status: null,
      results: [],
    };
  };
  const seeded = [];
  for (let i = 0; i < 200; i += 20) seeded.push(...(await Promise.all(Array.from({ length: 20 }, (_, k) => makeOne(i + k)))));
  const bigId = seeded[0].id;
  await fakePost('/__fake/answer', {
    id: bigId,
    result: {
      client: { name: 'Grace', message: null, submittedAt: Date.now() },
      selection: seeded[0].items.map((item, n) => ({ id: item.id, name: item.name, note: n % 10 === 0 ? `Note ${n}` : null })),
      approvals: [],
      notes: [],
      album: { approvedAt: null, name: null },
    },
  });
  const restartHome = await stopKeepingHome(app);
  for (const record of seeded) writeFileSync(join(recordsDir, `${record.id}.json`), JSON.stringify(record, null, 2), { mode: 0o600 });
  step('200 galleries made at the service and written');
  app = await startWithHome({ binary, env, home: restartHome });
  step('restarted');
  // The first poll lists the records and fetches the big answer; the home strip counts them.
  await until(async () => (await requests()).some((r) => r.path === `/v1/galleries/${bigId}/result` && r.status === 200), 'the big answer fetched', 90000);
  await app.waitFor(`return (document.querySelector('[data-testid="gallery-home-strip"]')?.textContent ?? '').includes('${openCount}');`, 30000, 'the open galleries on the home strip');
  step('200 galleries seeded and listed');

  // The anchor: the gallery_list reply parsed alone (its text made once; five rounds of 20 parses,
  // as the page's clock counts whole milliseconds).
  const parse = await app.run(`
    const t0 = performance.now();
    const reply = await invoke('gallery_list');
    const call = performance.now() - t0;
    const text = JSON.stringify(reply);
    const times = [];
    for (let i = 0; i < 5; i++) {
      const s = performance.now();
      for (let k = 0; k < 20; k++) JSON.parse(text);
      times.push((performance.now() - s) / 20);
    }
    times.sort((a, b) => a - b);
    return { records: reply.length, kb: Math.round(text.length / 1024), call, parse: times[2] };`);
  assert.equal(parse.records, 200 + earlier);

  // The panel opened over them, from a studio, three times: from the command to the frame after
  // every open gallery's row is in the page.
  await app.run(`${HELPERS} window.__corvane.emit('menu-command', 'view.studio.galleries'); await wait('[data-testid="galleries-panel"]', 20000); keyDown('Escape'); await gone('[data-testid="galleries-panel"]'); return true;`);
  const opens = [];
  for (let i = 0; i < 3; i++) {
    const ms = await app.run(`${HELPERS}
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const t0 = performance.now();
      window.__corvane.emit('menu-command', 'view.studio.galleries');
      const rows = () => document.querySelectorAll('[data-testid^="gallery-row-"]').length;
      const shown = await new Promise((resolve) => {
        const frame = () => (rows() >= ${openCount} ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(frame));
        requestAnimationFrame(frame);
      });
      keyDown('Escape');
      await gone('[data-testid="galleries-panel"]');
      return shown;`);
    opens.push(ms);
  }
  const sortedOpens = [...opens].sort((a, b) => a - b);
  console.log(
    `figure: panel opening over ${openCount} open galleries (${parse.records} records): first ${opens[0].toFixed(1)} ms, median of 3 ${sortedOpens[1].toFixed(1)} ms; ` +
      `anchor: gallery_list reply parsed alone ${parse.parse.toFixed(2)} ms (${parse.kb} KiB; the whole call ${parse.call.toFixed(1)} ms); ` +
      `panel / parse = ${(sortedOpens[1] / parse.parse).toFixed(1)} (target ≤ 3; the panel alone ≤ 300 ms)`,
  );

  // The selection grid of 1,500 photos scrolled from top to bottom, 200 px a frame: the grid's
  // own render and commit per frame, and the intervals between animation frames.
  await openPanel();
  await click(`gallery-row-${bigId}`);
  await click('gallery-tab-select');
  await present('[data-testid="gallery-grid"].gallery-grid--scroll [data-testid="gallery-photo"]', 20000);
  await shot('detail-selection-1500');
  const scroll = await app.run(`
    const el = document.querySelector('[data-testid="gallery-grid"]');
    // Beside it: the frame interval of the same page left alone.
    const idle = [];
    await new Promise((resolve) => {
      let before = performance.now();
      const frame = (now) => {
        idle.push(now - before);
        before = now;
        if (idle.length >= 60) return resolve();
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    idle.sort((a, b) => a - b);
    const range = el.scrollHeight - el.clientHeight;
    window.__corvaneRenderTimes = { galleryGrid: [] };
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const gaps = [];
    let last = performance.now();
    let frames = 0;
    // On a loaded machine frames come slowly: the pass ends after 20 s, inside the script's 30 s.
    const started = last;
    await new Promise((resolve) => {
      const frame = (now) => {
        gaps.push(now - last);
        last = now;
        frames += 1;
        if (el.scrollTop >= range - 1 || frames > 2000 || now - started > 20000) return resolve();
        el.scrollTop = Math.min(range, el.scrollTop + 200);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const renders = window.__corvaneRenderTimes.galleryGrid;
    delete window.__corvaneRenderTimes;
    const stats = (list) => {
      const s = [...list].sort((a, b) => a - b);
      const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))] ?? 0;
      return { n: s.length, median: at(0.5), p95: at(0.95), max: s[s.length - 1] ?? 0 };
    };
    return { range, reached: el.scrollTop, frames, idle: idle[30], renders: stats(renders), gaps: stats(gaps.slice(1)), cards: el.querySelectorAll('[data-testid="gallery-photo"]').length };`);
  assert.ok(scroll.renders.n > 0, 'the grid rendered while scrolling');
  assert.ok(scroll.cards < big, 'only the visible rows are built');
  console.log(
    `figure: selection grid of ${big} photos scrolled ${Math.round(scroll.reached)} of ${scroll.range} px in ${scroll.frames} frames: the grid's own work ${scroll.renders.n} renders, ` +
      `median ${scroll.renders.median.toFixed(2)} ms, p95 ${scroll.renders.p95.toFixed(2)} ms, max ${scroll.renders.max.toFixed(2)} ms (target < 8 ms); ` +
      `animation-frame gap median ${scroll.gaps.median.toFixed(1)} ms, p95 ${scroll.gaps.p95.toFixed(1)} ms, largest ${scroll.gaps.max.toFixed(1)} ms (target ≤ 33 ms); ${scroll.cards} cards built; ` +
      `anchor: the page's idle frame interval median ${scroll.idle.toFixed(1)} ms`,
  );
  step('figures');
} catch (error) {
  failed = true;
  console.error(error);
  try {
    await shot('failure');
  } catch {
    // no window to take
  }
} finally {
  if (app) await app.stop();
  fake.kill();
}
process.exit(failed ? 1 : 0);
