// The selection page opened from disk in WebKitGTK's MiniBrowser under Xvfb: files built by the
// real export command from a generated shoot (one package of two sections, one locked file),
// then picked up to the limit, filtered to "mine", saved and continued across the two
// sections, the reply message read back by CorvaneReply and stored natively, unlocked with
// the PIN, and shown with scripts off. Screenshots of each state go to
// <build>/e2e-screenshots/selection_page.
// Usage: node selection_page_e2e.mjs <corvane-invoke> <build dir>
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { MINIBROWSER, hasProgram } from '../../../tools/e2e/app-driver.mjs';
import { checkList, noScriptLine, shot as shotInto, withBrowser as withPageBrowser } from './page_run.mjs';

const [invokeTool, buildDir] = process.argv.slice(2);
if (!invokeTool || !existsSync(MINIBROWSER) || !hasProgram('WebKitWebDriver') || !hasProgram('convert')) process.exit(77);
const shots = join(resolve(buildDir), 'e2e-screenshots', 'selection_page');
mkdirSync(shots, { recursive: true });
const home = mkdtempSync(join(tmpdir(), 'corvane-select-'));
const { failures, check } = checkList();

// One corvane-invoke run of several lines (the first opens the shoot); the replies in order.
function script(lines) {
  const file = join(home, 'script.txt');
  writeFileSync(file, [`cull_open_folder ${JSON.stringify({ folder: shoot })}`, ...lines].join('\n') + '\n');
  const env = { ...process.env, HOME: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[name];
  const run = spawnSync(invokeTool, ['--script', file], { env, encoding: 'utf8', maxBuffer: 1 << 28 });
  return run.stdout.trim().split('\n').map((l) => JSON.parse(l)).filter((r) => !('channel' in r)).slice(1);
}
function ok(reply) {
  if (!('ok' in reply)) throw new Error(JSON.stringify(reply));
  return reply.ok;
}
function exportLine(request, path) {
  return `cull_export_selection_file ${JSON.stringify({ request, path, onProgress: '__CHANNEL__:1' })}`;
}

// Noise pictures hardly compress, so 36 frames at 1280 px pass the 25 MB section budget.
const shoot = join(home, 'Anna and Tom');
mkdirSync(shoot, { recursive: true });
const count = 36;
for (let i = 1; i <= count; i++) {
  spawnSync('convert', ['-size', '1280x960', '-seed', String(i), 'xc:gray', '+noise', 'Random', '-fill', `hsl(${i * 11},70%,45%)`,
    '-draw', `rectangle 0,0 1280,80`, '-quality', '92', join(shoot, `IMG_${String(1000 + i)}.JPG`)]);
}
const out = join(home, 'out');
mkdirSync(out, { recursive: true });
const frames = Array.from({ length: count }, (_, i) => i);
const [bigReply, lockedReply, twoLinesReply] = script([
  exportLine({ frames, recommended: [1, 20], options: { longEdgePx: 1280, title: 'Anna <&> Tom', limit: 3, note: 'Pick your favourites,\nno rush.',
    studioName: 'Studio North', studioWhatsapp: '+49 170 1234567' } }, join(out, 'anna.html')),
  exportLine({ frames: [0, 1, 2], options: { title: 'Locked', pin: '0427', longEdgePx: 800 } }, join(out, 'locked.html')),
  // A title typed over two lines: the copy line stays one line and reads back as a reply.
  exportLine({ frames: [0, 1, 2], options: { title: 'Anna & Tom\nSommer 2024', longEdgePx: 800 } }, join(out, 'two-lines.html')),
]);
const big = ok(bigReply);
const locked = ok(lockedReply).files[0];
const twoLines = ok(twoLinesReply).files[0];
const copyLine = (path) => noScriptLine(readFileSync(path, 'utf8'));
check(big.files.length === 2 && big.files[0].path.endsWith('anna-1-of-2.html') && big.files[1].path.endsWith('anna-2-of-2.html'),
  'the package comes in two sections named -1-of-2 and -2-of-2');
const [one, two] = big.files.map((f) => ({ ...f, url: pathToFileURL(f.path).href }));
check(two.first === one.last + 1 && two.last === count, 'photo numbers run on across the sections');

const withBrowser = (args, body) => withPageBrowser(home, args, body);
// Clicks an element after bringing it to the middle of the view (the header is sticky).
async function tap(browser, css) {
  await browser.evaluate('document.querySelector(arguments[0]).scrollIntoView({ block: "center" });', [css]);
  await browser.click(css);
}
const shot = (browser, name) => shotInto(shots, browser, name);
const ready = "return document.documentElement.classList.contains('ready') && !!document.querySelector('[data-testid=select-tile-1], [data-testid^=select-tile-]');";
const text = (testId) => `var n = document.querySelector('[data-testid=${testId}]'); return n ? n.textContent : null;`;

try {
  await withBrowser([], async (b) => {
    await b.open(one.url);
    await b.waitUntil(ready, 20000, 'the first section');
    check(await b.evaluate("return getComputedStyle(document.getElementById('nojs')).display === 'none';"), 'the no-script view hides when the page runs');
    check(await b.evaluate("return performance.getEntriesByType('resource').every(function (e) { return /^(data|blob|file):/.test(e.name); });"),
      'no request leaves the page');
    check((await b.evaluate('return document.title;')) === 'Anna <&> Tom \u00b7 Section 1/2', 'the page title is text');
    check((await b.evaluate(text('select-sub'))) === `Studio North \u00b7 Section 1/2 \u00b7 photos 1\u2013${one.last}`, 'the subtitle names the studio and the section');
    check((await b.evaluate(text('offline-note-text'))) === 'Pick your favourites,\nno rush.', 'the photographer\u2019s note shows as text');
    check(await b.evaluate('return !document.getElementById("f-rec").hidden;'), 'the Recommended chip shows when a frame is recommended');
    await b.waitUntil('return CorvaneSelect.loaded().length > 0;', 5000, 'the first pictures');
    check(await b.evaluate("return document.getElementById('f-1').getAttribute('src') === null && /^data:image\\/webp;base64,/.test(document.querySelector('[data-testid=select-img-1]').src);"),
      'the pictures move from the no-script view into the tiles');
    await shot(b, '01-first-section');

    // Pick to the limit, a fourth is refused with the message; unpicking clears it.
    for (const n of [1, 2, 3]) await tap(b, `[data-testid=select-tile-${n}]`);
    check((await b.evaluate(text('select-count'))) === '3 / 3 selected' && (await b.evaluate("return document.getElementById('count').classList.contains('full');")),
      'the count reads 3 / 3 and is marked full');
    await tap(b, '[data-testid=select-tile-4]');
    check((await b.evaluate(text('select-limit-message'))) === 'You\u2019ve reached the limit of 3 photos. Remove one to choose another.', 'the limit message');
    check((await b.evaluate('return CorvaneSelect.state().sel.join(",");')) === '1,2,3', 'a fourth pick changes nothing');
    await shot(b, '02-limit-reached');
    await tap(b, '[data-testid=select-tile-2]');
    check((await b.evaluate(text('select-limit-message'))) === '', 'unpicking clears the message');

    // "mine": only the picks; unpicking one removes its tile at once.
    await b.click('[data-testid=select-filter-mine]');
    check((await b.evaluate('return document.querySelectorAll("[data-testid^=select-tile-]").length;')) === 2, '"mine" shows the two picks');
    await tap(b, '[data-testid=select-tile-3]');
    check((await b.evaluate('return document.querySelectorAll("[data-testid^=select-tile-]").length;')) === 1, 'an unpicked tile leaves "mine" at once');
    await shot(b, '03-mine');
    await b.click('[data-testid=select-filter-all]');
    await tap(b, '[data-testid=select-tile-3]');
    await b.type('[data-testid=select-note]', 'The church ones please');

    // The message reads back, and the desktop side stores its names.
    const message = (await b.evaluate('return CorvaneSelect.message();')).join('\n');
    const parsed = await b.evaluate('var p = CorvaneReply.parse(arguments[0]); return { ok: p.ok, label: p.label, names: p.names, note: p.generalNote };', [message]);
    check(parsed.ok && parsed.label === one.label && parsed.names.join(',') === 'IMG_1001,IMG_1003' && parsed.note === 'The church ones please',
      'the reply message reads back with the label, the names and the note');
    check(message.includes('Selected photos: 2 / 3'), 'the summary line carries the count and the limit');
    const stored = script([`cull_store_selection_reply ${JSON.stringify({ request: { code: parsed.label.slice(3), parts: 1, received: [{ part: 1, names: parsed.names, note: parsed.note }] } })}`]);
    check(stored[0].ok === 'new', 'the reply is stored for the shoot');
    await b.click('[data-testid=select-send]');
    const wa = await b.evaluate("return document.querySelector('[data-testid=offline-whatsapp-1]').href;");
    check(wa.startsWith('https://wa.me/491701234567?text='), 'the send sheet offers WhatsApp to the studio number');
    await shot(b, '04-send-sheet');
    await b.evaluate('CorvaneSelect.shell().closeSheet();');

    // Enlarge: the zoom has its own pick button for that photo.
    await tap(b, '[data-testid=select-enlarge-5]');
    check((await b.evaluate(text('select-zoom-pick'))) === 'Select \u00b7 5', 'the zoom pick button names the photo');
    await shot(b, '05-zoom');
    await b.evaluate('CorvaneSelect.shell().closeZoom();');

    // The second section keeps its own picks; a message of the first is refused there.
    await b.open(two.url);
    await b.waitUntil(ready, 20000, 'the second section');
    check((await b.evaluate('return CorvaneSelect.state().sel.length;')) === 0, 'picks made in section 1 are not in section 2');
    const first = two.first;
    await tap(b, `[data-testid=select-tile-${first}]`);
    await tap(b, `[data-testid=select-tile-${first + 1}]`);
    const saved = (await b.evaluate('return CorvaneSelect.message();')).join('\n');
    await b.evaluate('CorvaneSelect.shell().openResume();');
    await b.evaluate("document.querySelector('[data-testid=offline-resume-input]').value = arguments[0];", [message]);
    await b.click('[data-testid=offline-resume-apply]');
    check((await b.evaluate(text('offline-resume-status'))) === 'This message belongs to a different file.', 'a message of the other section is refused');
    // Continue with this section's own message, its names in other letter case.
    await b.evaluate('CorvaneSelect.toggle(arguments[0]); CorvaneSelect.toggle(arguments[1]);', [first, first + 1]);
    const lowered = saved.replace(/IMG_(\d+)/g, 'img_$1');
    await b.evaluate("document.querySelector('[data-testid=offline-resume-input]').value = arguments[0];", [lowered]);
    await b.click('[data-testid=offline-resume-apply]');
    check((await b.evaluate('return CorvaneSelect.state().sel.join(",");')) === `${first},${first + 1}`, 'continue restores the picks by names matched without case');
    await shot(b, '06-continue-section-2');
    await b.evaluate('CorvaneSelect.shell().closeSheet();');

    // Back in section 1: its picks and note survived the visit (local storage per file).
    await b.open(one.url);
    await b.waitUntil(ready, 20000, 'the first section again');
    check((await b.evaluate('return CorvaneSelect.state().sel.join(",") + "|" + CorvaneSelect.state().note;')) === '1,3|The church ones please',
      'section 1 keeps its own picks and note');

    // The locked file: wrong PIN, right PIN, kept for this tab.
    await b.open(pathToFileURL(locked.path).href);
    await b.waitUntil("return !document.getElementById('pin').hidden;", 10000, 'the PIN card');
    await b.type('[data-testid=select-pin-input]', '1111');
    await b.click('[data-testid=select-pin-submit]');
    check((await b.evaluate(text('select-pin-error'))) === 'That code isn\u2019t right. Try again.', 'a wrong PIN is refused');
    await shot(b, '07-pin-wrong');
    await b.type('[data-testid=select-pin-input]', '0427');
    await b.click('[data-testid=select-pin-submit]');
    check(await b.evaluate("return !document.getElementById('app').hidden && document.getElementById('pin').hidden;"), 'the right PIN opens the page');
    await b.open(pathToFileURL(locked.path).href);
    await b.waitUntil(ready, 10000, 'the unlocked page');
    check(await b.evaluate("return document.getElementById('pin').hidden;"), 'the PIN is not asked again in this tab');
  });

  // The two-line title's copy line is the scripted page's header, and a message started from
  // it, written as the view tells (the numbers under the photos, then a note), is read as this
  // file's reply and stored for the shoot.
  await withBrowser([], async (b) => {
    await b.open(pathToFileURL(twoLines.path).href);
    await b.waitUntil(ready, 20000, 'the two-line page');
    const line = copyLine(twoLines.path);
    check(line === `Corvane selection \u00b7 Anna & Tom / Sommer 2024 \u00b7 ${twoLines.label}`, `the copy line folds the title's line break (${JSON.stringify(line)})`);
    const header = (await b.evaluate('return CorvaneSelect.message();'))[0].split('\n')[0];
    check(header === line, `the no-script line is the scripted header (${JSON.stringify(header)})`);
    const parsed = await b.evaluate(
      'var p = CorvaneReply.parse(arguments[0]); if (!p.ok) return p;' +
        'var names = DATA.frames.filter(function (f) { return p.numbers.indexOf(f.n) >= 0; }).map(function (f) { return f.name; });' +
        'return { ok: p.ok, label: p.label, numbers: p.numbers, names: names, note: p.generalNote };',
      [`${line}\n2, 3\n> the church ones`],
    );
    check(parsed.ok && parsed.label === twoLines.label && parsed.names.join(',') === 'IMG_1002,IMG_1003' && parsed.note === 'the church ones',
      `a message started from the copy line is recognised (${JSON.stringify(parsed)})`);
    const stored = script([`cull_store_selection_reply ${JSON.stringify({ request: { code: twoLines.label.slice(3), parts: 1, received: [{ part: 1, names: parsed.names, note: parsed.note }] } })}`]);
    check(stored[0].ok === 'new', 'the reply of the copy line is stored for the shoot');
  });

  // Scripts off: the no-script view, numbers under the photos; a locked file shows words only.
  await withBrowser(['--enable-javascript=false'], async (b) => {
    await b.open(one.url);
    await new Promise((r) => setTimeout(r, 2000));
    await shot(b, '08-no-script');
    const html = readFileSync(one.path, 'utf8');
    check(html.includes(`data-testid="offline-no-script-label">Corvane selection \u00b7 Anna &lt;&amp;&gt; Tom \u00b7 Section 1/2 \u00b7 ${one.label}</pre>`),
      'the no-script copy line');
    check(html.includes('<figcaption><span class="num">1</span></figcaption>') && html.includes('<span class="num">2</span><span class="rec">'),
      'numbers under the photos, the recommended badge beside its number');
    await b.open(pathToFileURL(locked.path).href);
    await new Promise((r) => setTimeout(r, 1000));
    await shot(b, '09-no-script-locked');
    const lockedHtml = readFileSync(locked.path, 'utf8');
    check(lockedHtml.includes('<html lang="en" class="locked">') && lockedHtml.includes('nojs-lock') && !lockedHtml.includes('nojs-line'),
      'the locked no-script view has words only');
  });
} catch (error) {
  failures.push(String(error && error.stack ? error.stack : error));
  console.log(`FAIL - ${error}`);
} finally {
  rmSync(home, { recursive: true, force: true });
}
console.log(`${failures.length === 0 ? 'all passed' : `${failures.length} failed`}; screenshots in ${shots} (${readdirSync(shots).length})`);
process.exit(failures.length === 0 ? 0 : 1);
