// End-to-end checks of the desktop application: node shell_e2e.mjs SCENARIO BINARY OUT_DIR.
// Runs under an Xvfb. Exit 0 = passed, 1 = failed, 77 = skipped (a tool is missing).
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { spawn, spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App, appWindows, hasProgram, mainWindowId as largestWindow, xdotool } from '../../tools/e2e/app-driver.mjs';
import { menuKeys, pressKeys, settled } from './desktop_dialogs.mjs';

const [scenario, binary, outDir] = process.argv.slice(2);
// The source tree (the catalogs, tools/e2e).
const source = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// What the runs show, for people to look at: OUT_DIR/screenshots/.
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Takes the shell's events for the test instead of the interface: the checks are of what the
// shell sends, not of how the interface answers (it would, for example, confirm a refused close).
const RECORD_EVENTS = `
  window.__e2eEvents = [];
  const bridge = window.__corvane || (window.__corvane = {});
  bridge.emit = (name, payload) => { window.__e2eEvents.push([name, payload]); };
  return true;`;

const events = (app) => app.run('return window.__e2eEvents;');

// Whether the process `pid` ends within `ms`.
async function ends(pid, ms = 5000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    try {
      process.kill(pid, 0);
    } catch {
      return true;
    }
    await sleep(100);
  }
  return false;
}

// The files named `name` anywhere under `folder`.
function findFiles(folder, name) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && entry.name === name)
    .map((entry) => join(entry.parentPath, entry.name));
}

// Settings that name a language, in a home folder.
function storeLanguage(home, language) {
  const config = join(home, '.config', 'com.corvane.mac');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'preferences.json'), JSON.stringify({ schemaVersion: 1, general: { language } }));
}

function storeTurkish(home) {
  storeLanguage(home, 'tr');
}

function mainWindowId() {
  const id = largestWindow();
  assert.ok(id, 'the main window is on screen');
  return id;
}


const scenarios = {
  // The card holds until complete_splash ends it; then the main window shows and the card goes.
  // The shell's automation switch keeps the card up past the interface's own call, however late
  // the driver reaches the page; only the call released here ends it.
  async handover() {
    const app = await new App({ binary, env: { CORVANE_HOLD_LAUNCH_CARD: '1' } }).start();
    try {
      assert.equal(await app.run("return document.visibilityState;"), 'hidden', 'main starts hidden');
      assert.equal(await app.run("return invoke('splash_progress', {phase: 1, percent: 55});"), null);
      const ready = await app.run("return invoke('splash_ready');");
      assert.ok(Number.isInteger(ready) && ready >= 0, `splash_ready answers milliseconds (${ready})`);
      // Well past the interface's minimum card time: its own call has come and been held.
      await sleep(Math.max(0, 1500 - ready));
      assert.equal(await app.run("return invoke('complete_splash');"), null);
      await sleep(300);
      assert.equal(await app.run("return document.visibilityState;"), 'hidden', 'a held card is not ended');
      assert.equal(await app.run("return invoke('complete_splash', {release: true});"), null);
      await app.waitForMainWindow();
      if (hasProgram('xdotool')) {
        // The card's window goes once the desktop has handled its unmapping.
        const cards = () => appWindows({ name: '^Corvane$' });
        for (const end = Date.now() + 10000; cards().length > 0 && Date.now() < end; ) await sleep(100);
        assert.deepEqual(cards(), [], 'the launch card is gone');
      }
      assert.equal(await app.run('return window.__CORVANE_SHELL__.titleBarInset;'), 0);
      // The run's crash marker is written off the main thread at start, and before any
      // command is answered: it names this process.
      const markers = findFiles(app.home, '.active');
      assert.equal(markers.length, 1, `one crash marker in the home (${markers.join(', ')})`);
      assert.match(readFileSync(markers[0], 'utf8'), new RegExp(`^pid=${app.pid}\n`), 'the marker names this run');
      assert.equal(await app.run("return invoke('is_recovery_available');"), true);
      writeFileSync(join(screenshots, 'main-window.png'), await app.screenshot());
    } finally {
      await app.stop();
    }
  },

  // A German photographer's first look: with German stored, the home page speaks German.
  async hub() {
    const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
    storeLanguage(app.home, 'de');
    try {
      await app.open();
      const texts = await app.run(`
        const deadline = Date.now() + 10000;
        return new Promise((resolve) => {
          const look = () => {
            const text = document.body.innerText;
            if (text.includes('Neues Album') || Date.now() > deadline) resolve(text);
            else setTimeout(look, 100);
          };
          look();
        });`);
      assert.match(texts, /Neues Album/, 'the home page offers a new album in German');
      assert.match(texts, /Projekt öffnen…/, 'and opening a project');
      assert.doesNotMatch(texts, /New Album|Open Project/, 'no English is left on it');
      await app.steady('the home page faded in');
      writeFileSync(join(screenshots, 'hub-german.png'), await app.screenshot());
    } finally {
      await app.stop();
    }
  },

  // Open Project… on the home page asks the desktop's file dialog for a project; the one typed
  // into it opens in the studio and joins the recent projects.
  async open() {
    if (!hasProgram('xdotool')) process.exit(77);
    const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
    const project = join(app.home, 'Ruth and Ben.albumproj');
    try {
      await app.open();
      await app.run(`const album = await invoke('get_default_album');
        album.settings.name = 'Ruth and Ben';
        await invoke('save_project_as', { path: ${JSON.stringify(project)}, album });
        return true;`);
      await app.waitFor("return !!document.querySelector('[data-testid=\"welcome-open-project\"]');", 10000, 'the home page');
      const before = new Set(appWindows());
      await app.run("document.querySelector('[data-testid=\"welcome-open-project\"]').click(); return true;");
      let dialog;
      for (let i = 0; i < 50 && !dialog; i++) {
        dialog = appWindows().find((id) => !before.has(id));
        if (!dialog) await sleep(100);
      }
      assert.ok(dialog, 'a file dialog came up');
      let shown = await settled(dialog);
      xdotool('windowfocus', '--sync', dialog);
      xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+l');
      shown = await settled(dialog, shown);
      xdotool('type', '--window', dialog, '--delay', '5', project);
      // The dialog's location entry completes as it is typed into; a Return pressed before the
      // completion has shown goes to the completion, not to the typed path.
      await settled(dialog, shown);
      xdotool('key', '--window', dialog, '--clearmodifiers', 'Return');
      await app.waitFor("return !!document.querySelector('[data-testid=\"album-studio\"]');", 15000, 'the studio');
      const recent = await app.run(`
        for (let i = 0; i < 50; i += 1) {
          const listed = await invoke('list_recent_projects');
          if (listed.length > 0) return listed;
          await new Promise((r) => setTimeout(r, 100));
        }
        return [];`);
      assert.deepEqual(recent.map((r) => r.path), [project], 'the project is listed as recent');
    } finally {
      await app.stop();
    }
  },

  // A language chosen twice on the home page is the one the next start shows: Turkish, then
  // English, and after a restart the page speaks English and the settings file says so.
  async languages() {
    const text = (code, key) => JSON.parse(readFileSync(join(source, 'resources', 'i18n', `${code}.json`), 'utf8'))[key];
    const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
    const stored = () => {
      try {
        return JSON.parse(readFileSync(join(app.home, '.config', 'com.corvane.mac', 'preferences.json'), 'utf8')).general.language;
      } catch {
        return null;
      }
    };
    const storedBecomes = async (code) => {
      const deadline = Date.now() + 5000;
      while (stored() !== code && Date.now() < deadline) await sleep(100);
      assert.equal(stored(), code, `the settings file names ${code}`);
    };
    const showing = (code) => app.waitFor(`return document.body.innerText.includes(${JSON.stringify(text(code, 'home.question'))});`, 10000, `the home page in ${code}`);
    // The choice is made once the page has settled: a render still pending when the change
    // event arrives puts the controlled select back to the shown language before the
    // handler reads it, as it would under a person's click at that instant.
    const settled = () => app.waitFor(`
      const hub = document.querySelector('[data-testid="welcome-hub"]');
      if (!hub || hub.getAttribute('aria-busy')) return false;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return true;`, 10000, 'the home page at rest');
    const choose = async (code) => {
      await settled();
      await app.run(`
      const select = document.querySelector('[data-testid="home-language"]');
      select.value = ${JSON.stringify(code)};
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;`);
    };
    try {
      await app.open();
      await showing('en');
      await choose('tr');
      await showing('tr');
      await storedBecomes('tr');
      await choose('en');
      await showing('en');
      await storedBecomes('en');
      await app.stop({ keepHome: true });

      await app.open();
      await showing('en');
      assert.equal(await app.run("return document.querySelector('[data-testid=\"home-language\"]').value;"), 'en');
      assert.equal(await app.run('return window.__CORVANE_SHELL__.language;'), 'en', 'the shell starts in English too');
    } finally {
      await app.stop();
    }
  },

  // The first seconds, with Turkish stored. Driven: the pages are served in Turkish before the
  // interface says anything. Then watched as a person sees them (no driver): the screen is
  // sampled every few milliseconds while the application starts and hands over from its card,
  // held up for 5 s. No frame of either window is light; the card comes on screen with its
  // ground and content, the main window with the interface's ground; the title is Turkish.
  async startup() {
    if (!hasProgram('xdotool')) process.exit(77);
    const driven = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
    storeTurkish(driven.home);
    try {
      await driven.open();
      assert.equal(await driven.run('return window.__CORVANE_SHELL__.language;'), 'tr');
      const served = await driven.run("return fetch('/index.html').then((r) => r.text());");
      assert.match(served, /<html lang="tr">/, 'the page is served in the stored language');
    } finally {
      await driven.stop();
    }

    // The watched start runs in an X server of its own, with nothing else on it.
    // A small screen: the main window's first size does not fit it.
    const watched = spawnSync(join(source, 'tools', 'e2e', 'with-display.sh'), ['1280x800x24', process.execPath, fileURLToPath(import.meta.url),
      'startup-watch', binary, outDir], { encoding: 'utf8', timeout: 60000 });
    if (watched.status !== 0) assert.fail(`the watched start: ${watched.stderr || watched.stdout}`);
  },

  async 'startup-watch'() {
    const bin = join(outDir, 'bin');
    const turkish = JSON.parse(readFileSync(join(source, 'resources', 'i18n', 'tr.json'), 'utf8'));
    const home = mkdtempSync(join(tmpdir(), 'corvane-e2e-'));
    storeTurkish(home);
    const card = join(screenshots, 'launch-card-200ms.ppm');
    const sampler = spawn(join(bin, 'corvane-screen-sampler'), ['8000', '--save-window', `560x380:200:${card}`], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let output = '';
    sampler.stdout.on('data', (d) => (output += d));
    const env = { ...process.env, HOME: home, CORVANE_E2E_HOLD_CARD: '5000' };
    for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[name];
    const app = spawn(join(bin, 'corvane-shell-e2e'), [], { env, stdio: 'ignore' });
    let title;
    try {
      await new Promise((r) => sampler.once('exit', r));
      title = appWindows({ name: `^${turkish['window.title']}$` });
    } finally {
      const ended = new Promise((r) => (app.exitCode !== null || app.signalCode !== null ? r() : app.once('exit', r)));
      app.kill('SIGTERM');
      await ended;
      rmSync(home, { recursive: true, force: true });
    }
    assert.equal(title.length, 1, 'the main window has the Turkish title');

    const frames = output.trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
    const onScreen = (w) => w.x >= 0 && w.y >= 0;
    const light = frames.flatMap((f) => f.windows.filter((w) => onScreen(w) && w.light > 0.2).map((w) => `${f.t} ms: ${w.w}x${w.h} ${w.light}`));
    assert.deepEqual(light, [], 'no light frame');
    const first = (match) => {
      for (const f of frames) {
        const w = f.windows.find((x) => onScreen(x) && match(x));
        if (w) return w;
      }
      return null;
    };
    // Pure black is the X server's, where a window has not drawn yet (without a compositor it
    // keeps no picture of a window that was off the screen). The card's first drawn frame has
    // its ground (luma 20) and its light mark; the main window's first drawn frame is the
    // interface's ground (luma 24).
    const drawn = (w) => w.black < 0.01;
    // Without a compositor a window paints only once it is on a screen: the card comes with its
    // ground, and its content follows while it is up (how soon depends on the machine's load).
    const isCard = (w) => w.w === 560 && w.h === 380;
    const cardFrame = first((w) => isCard(w) && drawn(w));
    assert.ok(cardFrame && cardFrame.mean < 45, `the card's first frame: ${JSON.stringify(cardFrame)}`);
    const cardSeenAt = frames.find((f) => f.windows.some((w) => onScreen(w) && isCard(w) && drawn(w))).t;
    const content = frames.find((f) => f.windows.some((w) => onScreen(w) && isCard(w) && drawn(w) && w.light > 0.003));
    assert.ok(content, `the card's content is seen (on screen at ${cardSeenAt} ms)`);
    console.log(`launch card on screen at ${cardSeenAt} ms, its content at ${content.t} ms`);
    // Shown as soon as it painted, centred on the screen the main window uses.
    assert.deepEqual([cardFrame.x, cardFrame.y], [(1280 - 560) / 2, (800 - 380) / 2], 'the card is centred on the screen');
    const mainFrame = first((w) => w.w >= 1024 && drawn(w));
    assert.ok(mainFrame && Math.abs(mainFrame.mean - 24) < 6, `the main window's first frame: ${JSON.stringify(mainFrame)}`);
    // 1440 × 900 cut to the work area, as no window manager does it.
    assert.ok(mainFrame.w <= 1280 && mainFrame.h <= 800, `the main window fits the screen: ${mainFrame.w}x${mainFrame.h}`);
    spawnSync('convert', [card, card.replace(/\.ppm$/, '.png')]);
    rmSync(card, { force: true });

  },

  // The launch card on a busy machine: the application shares one core with two programs that
  // keep it busy, so its pages take seconds to load, and is watched as a person sees it (no
  // driver) by the screen sampler. From the moment the card's window is mapped until the main
  // window replaces it, the card is on the screen in every sample: the person sees the
  // application start, however long its pages take.
  async loadedstart() {
    if (!hasProgram('taskset')) process.exit(77);
    // The last core this scenario may use.
    const allowed = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(.+)$/m)[1];
    const core = allowed.split(',').pop().split('-').pop();
    const pinned = (command, args, options) => spawn('taskset', ['-c', core, command, ...args], options);
    const busy = [0, 1].map(() => pinned(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
    const home = mkdtempSync(join(tmpdir(), 'corvane-e2e-'));
    const env = { ...process.env, HOME: home };
    for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'FOLIOHARBOR_SKIP_SPLASH']) delete env[name];
    const sampler = spawn(join(outDir, 'bin', 'corvane-screen-sampler'), ['120000'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const frames = [];
    let pending = '';
    const isCard = (w) => w.w === 560 && w.h === 380;
    const onScreen = (w) => w.x >= 0 && w.y >= 0;
    const replaced = () => frames.some((f) => f.windows.some((w) => w.w >= 1024 && onScreen(w)));
    sampler.stdout.on('data', (d) => {
      pending += d;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines.filter(Boolean)) frames.push(JSON.parse(line));
    });
    const app = pinned(binary, [], { env, stdio: 'ignore' });
    const ended = (child) => new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
    try {
      for (const end = Date.now() + 110000; !replaced() && Date.now() < end; ) await sleep(100);
    } finally {
      for (const child of [sampler, app, ...busy]) {
        const gone = ended(child);
        child.kill('SIGTERM');
        await gone;
      }
      rmSync(home, { recursive: true, force: true });
    }
    assert.ok(replaced(), 'the main window came on the screen');
    const mapped = frames.findIndex((f) => f.windows.some(isCard));
    assert.ok(mapped >= 0, 'the launch card was shown');
    const until = frames.findIndex((f) => f.windows.some((w) => w.w >= 1024 && onScreen(w)));
    const away = frames.slice(mapped, until).filter((f) => !f.windows.some((w) => isCard(w) && onScreen(w)));
    console.log(`card mapped at ${frames[mapped].t} ms, the main window on screen at ${frames[until].t} ms; ` +
      `${until - mapped} samples between, ${away.length} without the card on the screen`);
    assert.deepEqual(away.map((f) => f.t), [], 'the card is on the screen from its showing until the main window replaces it');
  },

  // One round trip, one error reply, unknown names and the shell's own grants.
  async invoke() {
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      assert.deepEqual(await app.run("return invoke('take_opened_paths');"), []);
      const refused = async (body) => {
        try {
          await app.run(body);
        } catch (e) {
          return e.message;
        }
        return 'no error';
      };
      assert.match(await refused("return invoke('set_app_dirty', {dirty: 'yes'});"), /^invalid args `dirty` for command `set_app_dirty`: /);
      assert.equal(await refused("return invoke('Set_app_dirty', {dirty: true});"), 'Command Set_app_dirty not found');
      assert.equal(await refused("return invoke('plugin:window|set_focus');"), 'Command plugin:window|set_focus not allowed by ACL');
      assert.ok(Number.isInteger(await app.run("return invoke('plugin:event|listen', {event: 'files-opened'});")));
      assert.equal(await app.run("return invoke('plugin:window|is_fullscreen');"), false);
      // 200 calls at once: each answered exactly once, in any order.
      const answers = await app.run("return Promise.all(Array.from({length: 200}, () => invoke('has_pending_opened_project')));");
      assert.equal(answers.length, 200);
      assert.ok(answers.every((a) => a === false));
    } finally {
      await app.stop();
    }
  },

  // Help › Keyboard Shortcuts in the native menu bar (opened from the keyboard, as a person can)
  // opens the interface's shortcut sheet, and Settings… the settings: the item's id reaches the
  // page as the id itself.
  async menu() {
    if (!hasProgram('xdotool')) process.exit(77);
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      await app.waitFor("return !!document.querySelector('.welcome-hub, #root > *');", 10000, 'the interface');
      // Only Keyboard Shortcuts stays sensitive in the Help menu, so the first Down reaches it
      // whatever the interface enables there. The interface pushes its own states once its menu
      // sync starts, and then only what changes: this push goes after that first one.
      const others = ['help.guide', 'help.gettingStarted', 'help.quickTour', 'help.knownLimits', 'help.diagnostics', 'help.support'];
      const enabled = Object.fromEntries([...others.map((id) => [id, false]), ['help.shortcuts', true]]);
      await app.steady('the first menu push');
      await app.run(`return invoke('sync_menu_state', { state: { enabled: ${JSON.stringify(enabled)} } });`);
      assert.equal(await app.run("return !!document.querySelector('[data-testid=\"shortcuts-dialog\"]');"), false, 'no sheet before the click');
      // F10 opens the first menu; Left wraps round to Help, the last.
      await menuKeys(['F10', 'Left', 'Down', 'Return']);
      await app.waitFor("return !!document.querySelector('[data-testid=\"shortcuts-dialog\"]');", 20000, 'the shortcut sheet');
      writeFileSync(join(screenshots, 'shortcut-sheet.png'), await app.screenshot());
      // Corvane › Settings…, the item after About, opens the settings.
      pressKeys('Escape');
      await app.waitFor("return !document.querySelector('[data-testid=\"shortcuts-dialog\"]');", 20000, 'the sheet closed');
      await menuKeys(['F10', 'Down', 'Down', 'Return']);
      await app.waitFor("return !!document.querySelector('[data-testid=\"settings-dialog\"]');", 20000, 'the settings');
    } finally {
      await app.stop();
    }
  },

  // A native menu item whose screen is not there yet is greyed and tells why when the pointer
  // rests on it; a working item (File › New Album…) shows no tooltip. Every File item has its
  // screen now, so the page marks File › Send for Approval… as not there yet itself, through
  // the menu state it sends the shell.
  async notyet() {
    const SEP = 1;
    if (!hasProgram('xdotool') || !hasProgram('import')) process.exit(77);
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    // The application's own pop-ups on screen (its menus and tooltips carry the program's name).
    const popups = () => appWindows({ name: '^corvane$' });
    // The pop-ups once the pointer has rested on (x, y): a tooltip comes after its delay, so
    // one that should come is waited for; one that should not is given the delay and more.
    const rest = async (x, y, tooltip) => {
      xdotool('mousemove', '--window', mainWindowId(), String(x), String(y - 3));
      await settled('root');
      xdotool('mousemove', '--window', mainWindowId(), String(x), String(y));
      if (!tooltip) await sleep(1500);
      for (const end = Date.now() + 15000; tooltip && popups().length < 2 && Date.now() < end; ) await sleep(100);
      return popups().length;
    };
    try {
      await app.waitForMainWindow();
      await app.waitFor("return !!document.querySelector('[data-testid=\"welcome-open-project\"]');", 10000, 'the home page');
      // After the interface's first menu push (which it sends once the home page is up), the
      // mark stays: the interface sends only what changes afterwards.
      await app.steady('the first menu push');
      await app.run(`await invoke('sync_menu_state', { state: { enabled: { 'file.sendForApproval': false },
        notYet: { 'file.sendForApproval': true } } }); return true;`);
      xdotool('windowfocus', '--sync', mainWindowId());
      xdotool('mousemove', '--window', mainWindowId(), '89', '12');
      xdotool('click', '1');
      let menu = [];
      for (const end = Date.now() + 10000; menu.length === 0 && Date.now() < end; ) {
        await sleep(100);
        menu = popups();
      }
      assert.equal(menu.length, 1, 'the File menu is open');
      // Rows of the File menu are 25 px from its top at 25 px and separators SEP px: New
      // Album… is the first, Send for Approval… the tenth, after three separators. (With 9 px
      // the pointer rested on New Gallery…, which was not there yet either.)
      assert.equal(await rest(150, 37, false), 1, 'no tooltip on New Album…');
      assert.equal(await rest(150, 37 + 25 * 9 + 3 * SEP, true), 2, 'a tooltip on Send for Approval…');
      spawnSync('import', ['-window', 'root', '-crop', '700x420+0+0', join(screenshots, 'menu-not-yet.png')]);
      xdotool('key', 'Escape');
    } finally {
      await app.stop();
    }
  },

  // The window menu's chords on Linux: Ctrl+M minimises the main window (a window manager runs
  // for this, as on a desktop), Ctrl+W closes it: refused while work is unsaved, the interface
  // told why, and then it ends the application.
  async windowkeys() {
    if (!hasProgram('xdotool') || !hasProgram('twm')) process.exit(77);
    const config = mkdtempSync(join(tmpdir(), 'corvane-twm-'));
    // The X server's own font, as no other may be installed; no title bars, no placing by hand.
    const font = (what) => `${what} "fixed"\n`;
    writeFileSync(join(config, 'twmrc'), `RandomPlacement\nNoTitle\n${['TitleFont', 'ResizeFont', 'MenuFont', 'IconFont', 'IconManagerFont'].map(font).join('')}`);
    const manager = spawn('twm', ['-f', join(config, 'twmrc')], { stdio: 'ignore', env: { ...process.env, LANG: 'C', LC_ALL: 'C' } });
    const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
    try {
      await sleep(300);
      await app.open();
      await app.run(RECORD_EVENTS);
      // The window manager may still be giving the new window the focus when the first chord
      // comes: press again until it lands.
      let minimised = false;
      for (let attempt = 0; attempt < 4 && !minimised; attempt++) {
        pressKeys('ctrl+m');
        minimised = await app
          .waitFor("return document.visibilityState === 'hidden';", 2500, 'the window minimised')
          .then(() => true, () => false);
      }
      assert.ok(minimised, 'Ctrl+M did not minimise the window');
      // Mapped again, an iconic window is a normal one (this manager knows no activation).
      const id = appWindows({ name: 'Corvane —', visible: false })[0];
      xdotool('windowmap', '--sync', id);
      await app.waitForMainWindow();

      assert.equal(await app.run("return invoke('set_app_dirty', {dirty: true});"), null);
      pressKeys('ctrl+w');
      await app.waitFor("return (window.__e2eEvents || []).some(([n]) => n === 'save-guard-close');", 20000, 'save-guard-close');
      assert.equal(await app.run("return invoke('set_app_dirty', {dirty: false}).then(() => 'clean');"), 'clean');
      const pid = app.appPid();
      pressKeys('ctrl+w');
      assert.ok(await ends(pid), 'Ctrl+W did not close the window');
    } finally {
      await app.stop();
      if (manager.exitCode === null && manager.signalCode === null) {
        const ended = new Promise((r) => manager.once('exit', r));
        manager.kill('SIGTERM');
        await ended;
      }
      rmSync(config, { recursive: true, force: true });
    }
  },

  // A soft proof asked for by the page and shown from the picture scheme at the size the reply
  // gives; its gamut mask too.
  async proof() {
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      const shown = await app.run(`
        const album = await invoke('get_default_album');
        album.spreads[0].background = { kind: 'solid', colorHex: '#2E86DE' };
        const color = { profile: { kind: 'built_in', id: 'srgb' }, intent: 'perceptual',
                        blackPointCompensation: false, handling: 'convert_embed' };
        const reply = await invoke('render_proof',
          { request: { album, spreadIndex: 0, longEdgePx: 800, color, gamutWarning: true } });
        const load = (src) => new Promise((ok, fail) => {
          const img = new Image();
          img.onload = () => ok(img);
          img.onerror = () => fail(new Error('could not load ' + src));
          img.src = src;
        });
        const proof = await load('album-asset://localhost/proof/' + reply.key);
        const mask = await load('album-asset://localhost/proof/' + reply.key + '_mask');
        proof.style = 'position:fixed;left:0;top:0;z-index:99999;border:4px solid #444';
        document.body.appendChild(proof);
        const again = await invoke('render_proof',
          { request: { album, spreadIndex: 0, longEdgePx: 800, color, gamutWarning: true } });
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return { reply, again, width: proof.naturalWidth, height: proof.naturalHeight, maskWidth: mask.naturalWidth };`);
      assert.equal(shown.reply.cached, false);
      assert.equal(shown.again.cached, true);
      assert.equal(shown.again.key, shown.reply.key);
      assert.equal(shown.width, shown.reply.widthPx);
      assert.equal(shown.height, shown.reply.heightPx);
      assert.equal(shown.maskWidth, shown.reply.widthPx);
      assert.equal(typeof shown.reply.outOfGamutRatio, 'number');
      await app.steady('the soft proof');
      writeFileSync(join(screenshots, 'soft-proof.png'), await app.screenshot());
    } finally {
      await app.stop();
    }
  },

  // A folder scanned from the page: the photo's thumbnail address loads as a picture 360 px on
  // its long edge, its preview at the photo's size, and a turned view at the size asked for.
  async library() {
    if (!hasProgram('vips')) process.exit(77);
    const photos = mkdtempSync(join(tmpdir(), 'corvane-photos-'));
    spawnSync('vips', ['black', join(photos, 'wide.jpg'), '1200', '800', '--bands', '3']);
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      // The scan's messages as the page's channel function receives them.
      const started = await app.run(`
        window.__e2eChannel = [];
        window.__corvane.channel = (id, message) => window.__e2eChannel.push([id, message]);
        const id = await invoke('start_folder_scan', { folderPath: ${JSON.stringify(photos)}, onEvent: '__CHANNEL__:4242' });
        for (let i = 0; i < 100; i += 1) {
          const figures = await invoke('get_runtime_diagnostics');
          // The channel's last message may reach the page after the figures' reply does.
          const done = window.__e2eChannel.some(([, m]) => m && m.event === 'completed');
          if (!figures.isScanActive && figures.cachedThumbnailsCount === 1 && done) return { id, figures, channel: window.__e2eChannel };
          await new Promise((r) => setTimeout(r, 50));
        }
        return { id };`);
      assert.equal(started.id, 1);
      assert.ok(started.figures, 'the scan wrote its thumbnail');
      // Each message reaches the page as the object it is, never as its JSON text.
      assert.deepEqual(started.channel.map(([id, m]) => [id, typeof m, m.event, m.scanId]), [
        [4242, 'object', 'started', 1], [4242, 'object', 'batchProcessed', 1], [4242, 'object', 'completed', 1],
      ]);
      const names = readdirSync(started.figures.cacheDirectory).filter((n) => n.endsWith('_360.jpg'));
      assert.equal(names.length, 1);
      const key = names[0].slice(0, -'_360.jpg'.length);
      const sizes = await app.run(`
        const load = (src) => new Promise((ok, fail) => {
          const img = new Image();
          img.onload = () => ok([img.naturalWidth, img.naturalHeight]);
          img.onerror = () => fail(new Error('could not load ' + src));
          img.src = src;
        });
        const base = 'album-asset://localhost/';
        return {
          thumb: await load(base + 'thumb/${key}'),
          preview: await load(base + 'preview/${key}'),
          turned: await load(base + 'turned/${key}?c=0.1,0,0.8,1&d=4&s=300,200&k=e2e'),
          missing: await load(base + 'thumb/abc').then(() => 'loaded', () => 'refused'),
        };`);
      assert.deepEqual(sizes, { thumb: [360, 240], preview: [1200, 800], turned: [300, 200], missing: 'refused' });
    } finally {
      await app.stop();
      rmSync(photos, { recursive: true, force: true });
    }
  },

  // The main window carries the program's icon in the desktop's sizes; the application menu's
  // About item opens the About box, and the run keeps a picture of it.
  async about() {
    if (!hasProgram('xdotool') || !hasProgram('import') || !hasProgram('xprop')) process.exit(77);
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      const icon = spawnSync('xprop', ['-id', mainWindowId(), '_NET_WM_ICON'], { encoding: 'utf8' }).stdout;
      const sizes = [...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
      // GDK hands the X server the sizes up to 128 px.
      assert.deepEqual(sizes, ['16x16', '32x32', '48x48', '64x64', '128x128'], 'the window icon');
      await menuKeys(['F10', 'Down', 'Return']);
      let found = [];
      for (let i = 0; i < 50 && found.length === 0; i++) {
        found = appWindows({ name: '^About Corvane$' });
        if (found.length === 0) await sleep(100);
      }
      assert.equal(found.length, 1, 'the About box is on screen');
      await settled(found[0]);
      const shot = spawnSync('import', ['-window', found[0], join(screenshots, 'about-box.png')]);
      assert.equal(shot.status, 0, 'the About box was pictured');
    } finally {
      await app.stop();
    }
  },

  // Pages of other origins are never shown, so they can never invoke.
  async foreign() {
    let hits = 0;
    const server = createServer((req, res) => {
      hits += 1;
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end("<script>window.webkit.messageHandlers.invoke.postMessage({cmd:'set_app_dirty',args:'{\"dirty\":true}'})</script>");
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const foreign = `http://127.0.0.1:${server.address().port}/`;
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      try {
        await app.command('POST', '/url', { url: foreign }, 3000);
      } catch {
        // the driver reports the refused navigation as an error, or waits for a load that never comes
      }
      await app.run(`location.href = ${JSON.stringify(foreign)}; return true;`).catch(() => null);
      await sleep(500);
      assert.equal(await app.run('return location.origin;'), 'corvane://localhost');
      assert.equal(hits, 0, 'the foreign page was never loaded');
      // And the guard still sees a clean window: nothing foreign set it dirty.
      await app.run(RECORD_EVENTS);
      process.kill(app.appPid(), 'SIGTERM');
      await sleep(1000);
    } finally {
      server.close();
      await app.stop();
    }
  },

  // Only the main frame invokes: frames of every kind find no way to the handler, and arguments
  // that JSON cannot carry refuse the call instead of running it without them. Each refused
  // call would have marked work unsaved; a SIGTERM afterwards still ends the application.
  async frames() {
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      // Each kind of frame, built by the page; then, from inside each (WebDriver runs scripts
      // there whatever the page's script policy), the call a frame's own script would make.
      await app.run(`
        const add = (id, setup) => { const f = document.createElement('iframe'); f.id = id; setup(f); document.body.appendChild(f); return f; };
        const loaded = (f) => new Promise((r) => f.addEventListener('load', r, { once: true }));
        add('srcdoc', (f) => { f.srcdoc = '<p>frame</p>'; });
        add('sandboxed', (f) => { f.sandbox = 'allow-scripts'; f.srcdoc = '<p>frame</p>'; });
        add('blank', () => {});
        await Promise.all([loaded(add('app', (f) => { f.src = '/splash.html'; })),
                           loaded(add('sandboxed-app', (f) => { f.sandbox = 'allow-scripts'; f.src = '/splash.html'; }))]);
        return true;`);
      const attempt = `
        const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.invoke;
        if (!h) return 'no handler ' + self.origin;
        return h.postMessage({ cmd: 'set_app_dirty', args: '{"dirty":true}' }).then((r) => 'reply ' + JSON.stringify(r), (e) => 'error ' + e.message);`;
      const seen = {};
      for (const id of ['srcdoc', 'sandboxed', 'blank', 'app', 'sandboxed-app']) {
        await app.enterFrame(`#${id}`);
        seen[id] = await app.run(attempt);
        if (id === 'sandboxed') {
          await app.run("const i = document.createElement('iframe'); i.id = 'inner'; document.body.appendChild(i); return true;");
          await app.enterFrame('#inner');
          seen['blank in sandboxed'] = await app.run(attempt);
        }
        await app.enterFrame(null);
      }
      assert.deepEqual(seen, {
        srcdoc: 'no handler corvane://localhost',
        sandboxed: 'no handler null',
        'blank in sandboxed': 'no handler null',
        blank: 'no handler corvane://localhost',
        app: 'no handler corvane://localhost',
        'sandboxed-app': 'no handler null',
      });

      const refusal = async (args) => app.run(`return window.webkit.messageHandlers.invoke
        .postMessage({ cmd: 'set_app_dirty', args: ${args} }).then((r) => 'ran ' + JSON.stringify(r), (e) => e.message);`);
      for (const args of ['{ dirty: true, slot: 5n }', '{ dirty: true, run: () => 1 }', '{ dirty: true, ratio: NaN }', '{ dirty: true, tag: Symbol() }']) {
        assert.equal(await refusal(args), 'invoke refused: the arguments cannot be turned into JSON', args);
      }
      // Arguments given as an object that JSON can carry still arrive whole.
      assert.equal(await refusal('{ dirty: false }'), 'ran {"ok":null}');

      const pid = app.appPid();
      process.kill(pid, 'SIGTERM');
      assert.ok(await ends(pid), 'a refused call marked work unsaved: SIGTERM was refused');
    } finally {
      await app.stop();
    }
  },

  // Unsaved changes refuse a quit (SIGTERM, Ctrl+Q) and tell the page; confirm_close then quits.
  async guard() {
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      await app.run(RECORD_EVENTS);
      assert.equal(await app.run("return invoke('set_app_dirty', {dirty: true});"), null);
      const pid = app.appPid();
      process.kill(pid, 'SIGTERM');
      await app.waitFor("return (window.__e2eEvents || []).some(([n]) => n === 'save-guard-close');", 20000, 'save-guard-close');
      if (hasProgram('xdotool')) {
        pressKeys('ctrl+q');
        await app.waitFor("return window.__e2eEvents.filter(([n]) => n === 'save-guard-close').length === 2;", 20000, 'a second save-guard-close');
      }
      assert.equal(await app.run('return document.visibilityState;'), 'visible', 'the window stayed open');
      assert.equal(await app.run("return invoke('set_app_dirty', {dirty: false}).then(() => 'clean');"), 'clean');
      await app.run("invoke('confirm_close'); return true;").catch(() => null);
      assert.ok(await ends(pid), 'confirm_close did not end the application');
    } finally {
      await app.stop();
    }
  },
};

if (!scenarios[scenario]) {
  console.error(`unknown scenario ${scenario}`);
  process.exit(2);
}
try {
  await scenarios[scenario]();
  console.log(`${scenario}: passed`);
  process.exit(0);
} catch (error) {
  console.error(`${scenario}: ${error.stack || error}`);
  process.exit(1);
}
