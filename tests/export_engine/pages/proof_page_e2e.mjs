// The proof package page opened from disk in WebKitGTK's MiniBrowser under Xvfb: built by the
// real export command, then paged, approved, noted, signed off, locked and unlocked, saved and
// continued, with storage blocked and with scripts off (a title over two lines keeping one copy
// line that reads back as a reply); the downloaded reply file is read back
// through read_proof_file. Screenshots of each state go to <build>/e2e-screenshots/proof_page.
// Usage: node proof_page_e2e.mjs <corvane-invoke> <build dir>
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { MINIBROWSER, hasProgram } from '../../../tools/e2e/app-driver.mjs';
import { checkList, noScriptLine, shot as shotInto, withBrowser as withPageBrowser } from './page_run.mjs';

const [invokeTool, buildDir] = process.argv.slice(2);
if (!invokeTool || !existsSync(MINIBROWSER) || !hasProgram('WebKitWebDriver')) process.exit(77);
const shots = join(resolve(buildDir), 'e2e-screenshots', 'proof_page');
mkdirSync(shots, { recursive: true });
const home = mkdtempSync(join(tmpdir(), 'corvane-proof-'));
const { failures, check } = checkList();

function invoke(command, args) {
  const env = { ...process.env, HOME: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[name];
  const run = spawnSync(invokeTool, [command, JSON.stringify(args)], { env, encoding: 'utf8', maxBuffer: 1 << 28 });
  const line = run.stdout.trim().split('\n').pop();
  const reply = JSON.parse(line);
  if (!('ok' in reply)) throw new Error(`${command}: ${line}`);
  return reply.ok;
}

// The default album, three spreads, a photo on the first (a red PNG drawn here).
const album = invoke('get_default_album', {});
album.spreads = album.spreads.slice(0, 3);
// The photo lies in the application's data folder, a folder the exports may read.
const photoDir = join(home, '.local', 'share', 'com.corvane.mac', 'photos');
mkdirSync(photoDir, { recursive: true });
const photoPath = join(photoDir, 'p1.png');
spawnSync('convert', ['-size', '64x64', 'xc:#c83c28', photoPath]);
album.spreads[0].elements = [
  { kind: 'image', id: 'e1', xMm: 40, yMm: 40, widthMm: 200, heightMm: 200, rotationDeg: 0, zIndex: 1, locked: false,
    opacity: 1, photoId: 'p1', crop: { x: 0, y: 0, width: 1, height: 1 }, fitMode: 'fill', sourceWidthPx: 64, sourceHeightPx: 64 },
];
mkdirSync(join(home, 'out'), { recursive: true });
function build(name, options) {
  const path = join(home, 'out', name);
  const reply = invoke('export_proof_package', {
    album, path, options: { longEdgePx: 800, studioWhatsapp: '+49 170 1234567', studioEmail: 'studio@example.com', ...options },
    progress: '__CHANNEL__:1', projectPath: null, assets: [['p1', photoPath, 64, 64]],
  });
  return { path, url: pathToFileURL(path).href, label: reply.replyLabel };
}
const open = build('open.html', { title: 'Anna <&> Tom', note: 'Dear Anna,\nhere is your album <b>!</b>' });
const locked = build('locked.html', { title: 'Locked', pin: '0427' });
const german = build('german.html', { title: 'Hochzeit', locale: 'de' });
// A title typed over two lines: the copy line stays one line and reads back as a reply.
const twoLines = build('two-lines.html', { title: 'Anna & Tom\nSommer 2024' });
const copyLine = (path) => noScriptLine(readFileSync(path, 'utf8'));
const downloads = join(home, 'Downloads');
mkdirSync(downloads, { recursive: true });

const withBrowser = (args, body) => withPageBrowser(home, args, body);
const shot = (browser, name) => shotInto(shots, browser, name);

try {
  await withBrowser([], async (b) => {
    await b.open(open.url);
    await b.waitUntil("return document.documentElement.classList.contains('ready');", 10000, 'the viewer');
    check(await b.evaluate("return getComputedStyle(document.getElementById('nojs')).display === 'none';"), 'the no-script view hides when the viewer runs');
    check(await b.evaluate("return performance.getEntriesByType('resource').every(function (e) { return /^(data|blob|file):/.test(e.name); });"),
      'no request leaves the page');
    check(await b.evaluate("return document.querySelector('[data-testid=offline-note-text]').textContent;") === 'Dear Anna,\nhere is your album <b>!</b>',
      'the note shows as text, markup and line breaks kept');
    check(await b.evaluate("return document.title;") === 'Anna <&> Tom', 'the title is text');
    await shot(b, '01-first-page');

    // Approve every page, a note with a photo replace, then sign off; withdrawing clears it.
    await b.click('[data-testid=proof-hotspot-1]');
    await b.type('[data-testid=proof-photo-note-1]', 'brighter please');
    await b.click('[data-testid=proof-replace-1]');
    for (let i = 0; i < 3; i++) {
      await b.evaluate(`AlbumProof.go(${i});`);
      await b.click('[data-testid=proof-approve]');
    }
    await b.click('[data-testid=proof-approve-album]');
    await b.type('[data-testid=proof-signoff-name]', '   ');
    await b.click('[data-testid=proof-signoff-confirm]');
    check(await b.evaluate("return document.querySelector('[data-testid=proof-signoff-error]').textContent;") === 'Please type your name.', 'a blank name is refused');
    await b.evaluate("document.querySelector('[data-testid=proof-signoff-name]').value = '';");
    await b.type('[data-testid=proof-signoff-name]', 'Anna');
    await b.click('[data-testid=proof-signoff-confirm]');
    await shot(b, '02-signed-off');
    const message = (await b.evaluate('return AlbumProof.message();')).join('\n');
    check(message.includes('\n+ 1-3\n') && message.includes('\n1.1*: brighter please\n') && message.includes('\n= Anna\n'), 'the message carries approvals, the photo note and the name');
    check(message.includes('Album approved: Anna'), 'the signed-off summary line');
    await b.evaluate('AlbumProof.go(2);');
    await b.click('[data-testid=proof-approve]');
    check(await b.evaluate('return AlbumProof.state().album === null;'), 'withdrawing an approval clears the sign-off');
    await b.click('[data-testid=proof-approve]');

    // The send sheet: encoded WhatsApp and mail links.
    await b.click('[data-testid=proof-send]');
    const wa = await b.evaluate("return document.querySelector('[data-testid=offline-whatsapp-1]').href;");
    const mail = await b.evaluate("return document.querySelector('[data-testid=offline-email-1]').href;");
    check(wa.startsWith('https://wa.me/491701234567?text=Corvane%20album%20reply%20%C2%B7%20Anna%20%3C%26%3E%20Tom'), 'WhatsApp link to the studio number, text encoded');
    check(mail.startsWith('mailto:studio@example.com?subject=Anna%20%3C%26%3E%20Tom&body='), 'mail link encoded');
    await shot(b, '03-send-sheet');

    // The reply file through the page, read back natively.
    const file = await b.evaluate('return JSON.stringify(AlbumProof.buildFile(), null, 2);');
    const replyPath = join(downloads, 'anna-tom.albumproof');
    writeFileSync(replyPath, file);
    const text = invoke('read_proof_file', { path: replyPath });
    const parsed = JSON.parse(text);
    check(parsed.format === 'folioharbor.proof' && parsed.version === 1 && parsed.spreads.length === 3 && parsed.albumApproval === null,
      'the reply file reads back with its identity fields');
    check(parsed.spreads[0].photoNotes[0].replace === true && parsed.spreads[0].photoNotes[0].text === 'brighter please', 'the photo note is in the file');

    // Save my place and continue: the same message restores, another package's is refused.
    await b.evaluate('AlbumProof.shell().closeSheet(); AlbumProof.shell().openResume();');
    await b.evaluate(`document.querySelector('[data-testid=offline-resume-input]').value = arguments[0];`, [message.replace(open.label, locked.label)]);
    await b.click('[data-testid=offline-resume-apply]');
    check(await b.evaluate("return document.querySelector('[data-testid=offline-resume-status]').textContent;") === 'This message belongs to a different file.', 'resumeWrong for another package');
    await b.evaluate("document.querySelector('[data-testid=offline-resume-input]').value = 'hello';");
    await b.click('[data-testid=offline-resume-apply]');
    check(await b.evaluate("return document.querySelector('[data-testid=offline-resume-status]').textContent;") === 'That isn\u2019t a Corvane message.', 'resumeBad for a plain text');
    await shot(b, '04-continue');

    // Zoom keeps to 1..6.
    await b.evaluate('var s = AlbumProof.shell(); s.closeSheet(); s.zoom(document.getElementById("pg-0").src, "x"); s.setZoomScale(9);');
    check((await b.evaluate('return AlbumProof.shell().zoomState().scale;')) === 6, 'zoom stops at 6');
    await b.evaluate('AlbumProof.shell().setZoomScale(0.2);');
    check((await b.evaluate('return AlbumProof.shell().zoomState().scale;')) === 1, 'zoom stops at 1');
    await shot(b, '05-zoom');
    await b.evaluate('AlbumProof.shell().closeZoom();');

    // A reload keeps the decisions (local storage).
    await b.open(open.url);
    await b.waitUntil("return document.documentElement.classList.contains('ready');");
    check(await b.evaluate("return AlbumProof.state().spreads[DATA.spreads[0].id].status;") === 'approved', 'decisions survive a reload');

    // The locked file: wrong PIN, right PIN, kept for this tab.
    await b.open(locked.url);
    await b.waitUntil("return !document.getElementById('pinMask').hidden;");
    await b.type('[data-testid=proof-pin-input]', '1111');
    await b.click('[data-testid=proof-pin-open]');
    check(await b.evaluate("return document.querySelector('[data-testid=proof-pin-error]').textContent;") === 'That code isn\u2019t right. Try again.', 'a wrong PIN is refused');
    await shot(b, '06-pin-wrong');
    await b.type('[data-testid=proof-pin-input]', '0427');
    await b.click('[data-testid=proof-pin-open]');
    check(await b.evaluate("return !document.getElementById('app').hidden;"), 'the right PIN opens the viewer');
    await b.open(locked.url);
    await b.waitUntil("return document.documentElement.classList.contains('ready');");
    check(await b.evaluate("return document.getElementById('pinMask').hidden && !document.getElementById('app').hidden;"), 'the PIN is kept for this tab');
  });

  // A viewer script that fails before the shell starts leaves the no-script view showing.
  const broken = join(home, 'out', 'broken.html');
  writeFileSync(broken, readFileSync(open.path, 'utf8').replace('var DATA = ', 'var DATA = missingThing.x || '));
  await withBrowser([], async (b) => {
    await b.open(pathToFileURL(broken).href);
    await b.waitUntil("return document.readyState === 'complete';");
    await new Promise((r) => setTimeout(r, 300));
    check(await b.evaluate("return !document.documentElement.classList.contains('js') && getComputedStyle(document.getElementById('nojs')).display !== 'none' && getComputedStyle(document.getElementById('app')).display === 'none';"),
      'a failing viewer script falls back to the no-script view');
    await shot(b, '11-script-failed');
  });

  // A German package speaks German, the shell's words included.
  await withBrowser([], async (b) => {
    await b.open(german.url);
    await b.waitUntil("return document.documentElement.classList.contains('ready');");
    check(await b.evaluate("return document.documentElement.lang + '|' + document.querySelector('[data-testid=proof-approve]').textContent + '|' + document.querySelector('[data-testid=proof-save]').textContent;") ===
      'de|Doppelseite freigeben|Stand sichern', 'the page and shell words follow the package language');
    await shot(b, '10-german');
  });

  // Storage blocked: the warning shows from the start and the page still works.
  await withBrowser([], async (b) => {
    await b.open(open.url);
    await b.waitUntil("return document.documentElement.classList.contains('ready');");
    await b.evaluate(
      "Object.defineProperty(window, 'localStorage', { get: function () { throw new Error('blocked'); } });" +
      "document.querySelectorAll('[data-testid=offline-store-warning]').forEach(function (n) { n.remove(); });" +
      "var h = CorvaneShell.create({ data: DATA, words: CorvaneShell.words('en', null), storeKey: 'k', compose: function () { return { summary: [], lines: [] }; }, apply: function () {}, download: null });" +
      "window.__warned = document.querySelector('[data-testid=offline-store-warning]').className;");
    check((await b.evaluate('return window.__warned;')) === 'shell-warn on', 'blocked storage shows the warning at once');
    await shot(b, '07-storage-blocked');
  });

  // The copy line of the two-line title is the scripted page's own header line, and a message
  // started from it is read as this package's reply.
  await withBrowser([], async (b) => {
    await b.open(twoLines.url);
    await b.waitUntil("return document.documentElement.classList.contains('ready');", 10000, 'the viewer');
    const line = copyLine(twoLines.path);
    check(line === `Corvane album reply \u00b7 Anna & Tom / Sommer 2024 \u00b7 ${twoLines.label}`, `the copy line folds the title's line break (${JSON.stringify(line)})`);
    const read = await b.evaluate(
      "var header = CorvaneReply.compose({ kind: 'A', code: arguments[1], heading: 'album reply', title: DATA.title, summary: [], lines: ['+ 1'] })[0].split('\\n')[0];" +
        "var p = CorvaneReply.parse(arguments[0] + '\\n+ 1-2\\n2: brighter please');" +
        'return { header: header, ok: p.ok, error: p.error || null, label: p.label || null, approved: p.approved || null, notes: (p.notes || []).length };',
      [line, twoLines.label.slice(3)],
    );
    check(read.header === line, `the no-script line is the scripted header (${JSON.stringify(read.header)})`);
    check(read.ok === true && read.label === twoLines.label && JSON.stringify(read.approved) === '[1,2]' && read.notes === 1,
      `a message started from the copy line is recognised (${JSON.stringify(read)})`);
  });

  // Scripts off: the no-script view with the copy line; a locked file shows words only.
  await withBrowser(['--enable-javascript=false'], async (b) => {
    await b.open(open.url);
    await new Promise((r) => setTimeout(r, 1500));
    await shot(b, '08-no-script');
    const html = readFileSync(open.path, 'utf8');
    check(html.includes(`data-testid="offline-no-script-label">Corvane album reply \u00b7 Anna &lt;&amp;&gt; Tom \u00b7 ${open.label}</pre>`), 'the no-script copy line');
    await b.open(twoLines.url);
    await new Promise((r) => setTimeout(r, 1000));
    await shot(b, '08b-no-script-two-line-title');
    await b.open(locked.url);
    await new Promise((r) => setTimeout(r, 1000));
    await shot(b, '09-no-script-locked');
    const lockedHtml = readFileSync(locked.path, 'utf8');
    check(lockedHtml.includes('<html lang="en" class="locked">') && lockedHtml.includes('nojs-lock') && !lockedHtml.includes('nojs-line'), 'the locked no-script view has words only');
  });
} catch (error) {
  failures.push(String(error && error.stack ? error.stack : error));
  console.log(`FAIL - ${error}`);
} finally {
  rmSync(home, { recursive: true, force: true });
}
console.log(`${failures.length === 0 ? 'all passed' : `${failures.length} failed`}; screenshots in ${shots} (${readdirSync(shots).length})`);
process.exit(failures.length === 0 ? 0 : 1);
