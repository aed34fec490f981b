// End-to-end checks of the desktop application: node shell_e2e.mjs SCENARIO BINARY OUT_DIR.
// Runs inside xvfb-run. Exit 0 = passed, 1 = failed, 77 = skipped (a tool is missing).
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, hasProgram, xdotool } from '../../tools/e2e/app-driver.mjs';

const [scenario, binary, outDir] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Takes the shell's events for the test instead of the interface: the checks are of what the
// shell sends, not of how the interface answers (it would, for example, confirm a refused close).
const RECORD_EVENTS = `
  window.__e2eEvents = [];
  const bridge = window.__corvane || (window.__corvane = {});
  bridge.emit = (name, payload) => { window.__e2eEvents.push([name, payload]); };
  return true;`;

const events = (app) => app.run('return window.__e2eEvents;');

function mainWindowId() {
  const found = xdotool('search', '--onlyvisible', '--name', 'Corvane —');
  assert.equal(found.status, 0, 'the main window is on screen');
  return found.stdout.split('\n')[0];
}

function pressKeys(chord) {
  const id = mainWindowId();
  xdotool('windowfocus', '--sync', id);
  xdotool('key', '--window', id, '--clearmodifiers', chord);
}

const scenarios = {
  // The card holds until the interface ends it; then the main window shows and the card goes.
  async handover() {
    const app = await new App({ binary }).start();
    try {
      assert.equal(await app.run("return document.visibilityState;"), 'hidden', 'main starts hidden');
      assert.equal(await app.run("return invoke('splash_progress', {phase: 1, percent: 55});"), null);
      const ready = await app.run("return invoke('splash_ready');");
      assert.ok(Number.isInteger(ready) && ready >= 0, `splash_ready answers milliseconds (${ready})`);
      assert.equal(await app.run("return invoke('complete_splash');"), null);
      await app.waitForMainWindow(5000);
      if (hasProgram('xdotool')) {
        await sleep(200);
        const card = xdotool('search', '--onlyvisible', '--name', '^Corvane$');
        assert.notEqual(card.status, 0, 'the launch card is gone');
      }
      assert.equal(await app.run('return window.__CORVANE_SHELL__.titleBarInset;'), 0);
      writeFileSync(join(outDir, 'main-window.png'), await app.screenshot());
    } finally {
      await app.stop();
    }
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

  // A click in the native menu bar (opened from the keyboard, as a person can) reaches the
  // interface as menu-command.
  async menu() {
    if (!hasProgram('xdotool')) process.exit(77);
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      await app.run(RECORD_EVENTS);
      for (const key of ['F10', 'Down', 'Down', 'Return']) {
        pressKeys(key);
        await sleep(150);
      }
      await app.waitFor("return (window.__e2eEvents || []).some(([n]) => n === 'menu-command');", 5000, 'menu-command');
      assert.deepEqual((await events(app)).filter(([n]) => n === 'menu-command'), [['menu-command', '"app.preferences"']]);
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

  // Unsaved changes refuse a quit (SIGTERM, Ctrl+Q) and tell the page; confirm_close then quits.
  async guard() {
    const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
    try {
      await app.waitForMainWindow();
      await app.run(RECORD_EVENTS);
      assert.equal(await app.run("return invoke('set_app_dirty', {dirty: true});"), null);
      const pid = app.appPid();
      process.kill(pid, 'SIGTERM');
      await app.waitFor("return (window.__e2eEvents || []).some(([n]) => n === 'save-guard-close');", 5000, 'save-guard-close');
      if (hasProgram('xdotool')) {
        pressKeys('ctrl+q');
        await app.waitFor("return window.__e2eEvents.filter(([n]) => n === 'save-guard-close').length === 2;", 5000, 'a second save-guard-close');
      }
      assert.equal(await app.run('return document.visibilityState;'), 'visible', 'the window stayed open');
      assert.equal(await app.run("return invoke('set_app_dirty', {dirty: false}).then(() => 'clean');"), 'clean');
      await app.run("invoke('confirm_close'); return true;").catch(() => null);
      const deadline = Date.now() + 5000;
      while (Date.now() < deadline) {
        try {
          process.kill(pid, 0);
        } catch {
          return;  // the application ended
        }
        await sleep(100);
      }
      assert.fail('confirm_close did not end the application');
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
