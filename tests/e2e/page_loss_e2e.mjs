// A lost page process in the real application: node page_loss_e2e.mjs BINARY OUT_DIR (under an
// Xvfb). A project is opened from the home page and given a spread it has not saved; once
// the autosave has written its recovery copy, the page's web process is killed as a driver
// fault would end it. The page comes back by itself on that album, unsaved spread and all
// (the page's console says so; screenshots of the screen show the notice). A second loss
// within the minute shows the stopped page instead of a restart loop; its Reload button,
// pressed from the keyboard, brings the album back again. Exit 0 = passed, 1 = failed.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { App, mainWindowId, xdotool } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { saveNewProject, startWithHome, stopKeepingHome } from './project_start.mjs';

const [binary, buildDir] = process.argv.slice(2);
const screenshots = join(buildDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1', CORVANE_WEB_CONSOLE: '1' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const HELPERS = `${PAGE_HELPERS}
  const click = (node) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  const spreads = () => document.querySelector('[data-testid="album-spread-position"]')?.textContent.replace(/^.* of /, '') ?? null;
`;

// The web processes the application started (through the sandbox's launcher too).
function webProcesses(root) {
  const parent = new Map();
  const name = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      name.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parent.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const below = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  return [...name].filter(([pid, comm]) => comm.startsWith('WebKitWebProces') && below(pid)).map(([pid]) => pid);
}

function killPages(app) {
  const pids = webProcesses(app.appPid());
  assert.ok(pids.length > 0, 'the application has a web process');
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  return pids;
}

// The application's standard error, where the shell logs and (with CORVANE_WEB_CONSOLE) the
// page's console write.
async function waitForOutput(app, test, what, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (!test(app.driverLog)) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// The whole screen, as the driver can no longer take the page's own picture: taken again
// while it is smaller than a painted page makes it (`smallest` bytes), for up to 10 s.
async function shoot(name, smallest = 60000) {
  const file = join(screenshots, name);
  for (const end = Date.now() + 10000; Date.now() < end; await sleep(200)) {
    spawnSync('import', ['-window', 'root', file]);
    if (existsSync(file) && statSync(file).size > smallest) return;
  }
}

let app;
try {
  app = new App({ binary, env });
  await app.open();
  const project = join(app.home, 'Wedding.albumproj');
  await saveNewProject(app, project, 'Wedding');
  await app.run(`
    await invoke('add_recent_project', { path: ${JSON.stringify(project)}, title: 'Wedding' });
    const loaded = await invoke('get_preferences');
    const preferences = loaded.preferences;
    preferences.general.autosaveSeconds = 15;
    await invoke('set_preferences', { preferences });
  `);
  const home = await stopKeepingHome(app);
  app = await startWithHome({ binary, env, home });

  // An unsaved spread, and the recovery copy the autosave writes of it.
  const before = await app.run(`${HELPERS}
    click(await wait('[data-testid="home-album-open-0"]'));
    const add = await wait('[data-testid="album-add-spread"]', 30000);
    const end = Date.now() + 20000;
    while (spreads() === null && Date.now() < end) await sleep(100);
    const opened = Number(spreads());
    click(add);
    while (Number(spreads()) !== opened + 1 && Date.now() < end) await sleep(100);
    return Number(spreads()) === opened + 1 ? spreads() : null;
  `);
  assert.ok(before, 'the album shows the spread it was given');
  await app.waitFor(`return (await invoke('list_recovery_slots')).length > 0;`, 60000, 'the recovery copy');
  const added = await app.run(`return document.querySelector('[data-testid="album-spread-position"]').textContent;`);

  // The driver's session ends with the page it drove, so from here the page is followed by
  // what it writes to the console and by the window itself, as a person would see it.
  const first = killPages(app);
  const back = `[restart] the page came back: album "Wedding" of ${before} spreads, unsaved`;
  await waitForOutput(app, (out) => out.includes(back), 'the page back on the unsaved album');
  await shoot('page-loss-restarted.png');
  assert.ok(!webProcesses(app.appPid()).some((pid) => first.includes(pid)), 'a new web process serves the page');

  // Lost again within the minute: the stopped page, whose Reload brings the album back.
  killPages(app);
  await waitForOutput(app, (out) => out.includes('the second time within a minute'), 'the stopped page');
  const window = mainWindowId();
  assert.ok(window, 'the main window is on the screen');
  // Reload is the page's one link: Tab reaches it and Return follows it, as from the keyboard.
  // Keys sent before the page has painted are lost, so they are sent again until it reloads.
  const reloaded = (out) => out.split(back).length === 3;
  for (let attempt = 0; !reloaded(app.driverLog); attempt++) {
    assert.ok(attempt < 6, 'Reload brought the album back');
    if (attempt === 0) await shoot('page-loss-stopped.png', 16384);
    xdotool('windowfocus', '--sync', window);
    xdotool('key', '--window', window, '--clearmodifiers', 'Tab', 'Return');
    await waitForOutput(app, reloaded, 'the album after Reload', 10000).catch(() => undefined);
  }
  await shoot('page-loss-reloaded.png');
  console.log(`page loss: passed (album "${added}" came back twice)`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  if (app) {
    await shoot('page-loss-failed.png', 0);
    console.error(`log:\n${app.driverLog.slice(-3000)}`);
  }
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
