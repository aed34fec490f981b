// Drives the desktop application through WebKitWebDriver (classic WebDriver over HTTP).
// The caller runs inside an X server (tools/e2e/with-display.sh). The application gets a
// temporary HOME, so nothing of the user's data is touched; it is removed again by stop().
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PAGE_HELPERS } from './page-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// In the page: invoke(cmd, args) resolves with the reply's value or rejects with an Error whose
// message is the error reply (a string as it is, anything else as JSON).
const PAGE_PRELUDE = `
const invoke = (cmd, args) => window.webkit.messageHandlers.invoke
  .postMessage({ cmd, args: JSON.stringify(args ?? {}) })
  .then((reply) => {
    if (reply && Object.prototype.hasOwnProperty.call(reply, 'ok')) return reply.ok;
    const err = reply ? reply.err : 'no reply';
    throw new Error(typeof err === 'string' ? err : JSON.stringify(err));
  });
`;

export class App {
  // `home`: a home to run on (a test's shared one); else a new one of its own.
  constructor({ binary, env = {}, args = [], home }) {
    this.binary = binary;
    this.extraEnv = env;
    this.args = args;
    this.home = home ?? mkdtempSync(join(tmpdir(), 'corvane-e2e-'));
  }

  async start() {
    this.port = await freePort();
    const env = { ...process.env, HOME: this.home, ...this.extraEnv };
    for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']) delete env[name];
    this.driver = spawn('WebKitWebDriver', [`--port=${this.port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.driverLog = '';
    this.driver.stderr.on('data', (d) => (this.driverLog += d));
    // Generous: on a machine with every core busy the driver and the first page take long to come.
    const deadline = Date.now() + 60000;
    for (;;) {
      try {
        const status = await this.http('GET', '/status');
        if (status.value) break;
      } catch {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start: ${this.driverLog}`);
        await sleep(50);
      }
    }
    const created = await this.http('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: this.binary, args: ['--automation', ...this.args] } } },
    });
    if (!created.value || !created.value.sessionId) throw new Error(`no session: ${JSON.stringify(created)}`);
    this.session = created.value.sessionId;
    // A script may wait as long as its own waits allow (the driver's default ends it at 30 s).
    await this.command('POST', '/timeouts', { script: 300000 });
    try {
      this.pid = this.appPid();
    } catch {
      this.pid = undefined;
    }
    return this;
  }

  async http(method, path, body, timeoutMs = 60000) {
    const response = await fetch(`http://127.0.0.1:${this.port}${path}`, {
      method,
      signal: AbortSignal.timeout(timeoutMs),
      headers: body ? { 'content-type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    return response.json();
  }

  async command(method, path, body, timeoutMs) {
    const answer = await this.http(method, `/session/${this.session}${path}`, body, timeoutMs);
    if (answer.value && answer.value.error) throw new Error(`${path}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  }

  // Runs `body` (the text of an async function body; `invoke` is in scope) in the main page.
  async run(body, args = []) {
    const script = `${PAGE_PRELUDE}
const done = arguments[arguments.length - 1];
(async () => { ${body}\n })().then((value) => done({ ok: value === undefined ? null : value }), (e) => done({ err: String(e && e.message !== undefined ? e.message : e) }));`;
    let result;
    try {
      result = await this.command('POST', '/execute/async', { script, args }, 300000);
    } catch (e) {
      // The driver loses a script whose page went away; say whether the page's web process did.
      throw new Error(`${e.message}${this.webProcessNote()}`);
    }
    if (result && Object.prototype.hasOwnProperty.call(result, 'err')) throw new Error(result.err);
    return result ? result.ok : null;
  }

  // Later run() calls go into the frame that `css` selects in the current one; null goes back to
  // the top frame.
  async enterFrame(css) {
    if (css === null) {
      await this.command('POST', '/frame', { id: null });
      return;
    }
    const element = await this.command('POST', '/element', { using: 'css selector', value: css });
    await this.command('POST', '/frame', { id: element });
  }

  async waitFor(predicateBody, timeoutMs = 20000, what = 'condition') {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.run(predicateBody)) return;
      } catch {
        // the page may still be loading
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(100);
    }
  }

  // Waits until the page holds still: its native commands answered, nothing moving or changing
  // (see steady() in page-helpers.mjs).
  async steady(what = 'a steady page', timeoutMs = 20000) {
    await this.run(`${PAGE_HELPERS} await steady(undefined, ${JSON.stringify(what)}, ${timeoutMs}); return true;`);
  }

  // Starts the application and waits for its main window.
  async open() {
    await this.start();
    await this.waitForMainWindow();
    this.webProcesses = this.webProcessIds();
    return this;
  }

  // The application's web processes (WebKit names them WebKitWebProcess; the kernel keeps 15
  // characters of a name).
  webProcessIds() {
    if (!this.pid) return [];
    return descendants(this.pid).filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
      } catch {
        return false;
      }
    });
  }

  webProcessNote() {
    if (!this.webProcesses) return '';
    const now = this.webProcessIds();
    const same = now.length === this.webProcesses.length && now.every((pid) => this.webProcesses.includes(pid));
    return same ? ` (the web processes are those of the start: ${now.join(', ')})` : ` (web processes at the start ${this.webProcesses.join(', ') || 'none'}, now ${now.join(', ') || 'none'}: a page was lost)`;
  }

  // Starting the application (its web process, the interface's first page) is the heaviest
  // step of a scenario; on a loaded machine it has taken over 20 s.
  async waitForMainWindow(timeoutMs = 90000) {
    await this.waitFor("return document.visibilityState === 'visible' && document.readyState === 'complete';", timeoutMs, 'the main window');
    if (process.env.CORVANE_E2E_WITHOUT_WM_PID === '1' && hasProgram('xdotool')) {
      // The run shows the windows are found without the property only if none carries it.
      const carrying = appWindows().filter((id) => xdotool('getwindowpid', id).status === 0);
      if (carrying.length > 0) throw new Error(`windows ${carrying.join(', ')} carry _NET_WM_PID although it is to be taken off`);
    }
  }

  // The application's process: the driver's child.
  appPid() {
    const children = readFileSync(`/proc/${this.driver.pid}/task/${this.driver.pid}/children`, 'utf8').trim().split(/\s+/);
    return Number(children.find((c) => c.length > 0));
  }

  async screenshot() {
    const data = await this.command('GET', '/screenshot');
    return Buffer.from(data, 'base64');
  }

  // Ends the application; its home folder goes too unless `keepHome`, so that a later start()
  // of the same App finds what the first run stored. The application's own helpers (the web
  // and network processes) write into the home as well: the stop waits for every one of them to
  // end, so neither the removal nor the next start on the same home meets a late writer.
  async stop({ keepHome = false } = {}) {
    const family = this.pid ? descendants(this.pid) : [];
    try {
      if (this.session) await this.http('DELETE', `/session/${this.session}`, undefined, 10000);
    } catch {
      // already gone
    }
    // The application must be gone before the next one starts on the same display. A loaded
    // machine may take several seconds over a clean quit; only a hung one is killed.
    if (this.pid && !(await ended([this.pid], 10000))) {
      signal(this.pid, 'SIGKILL');
      await ended([this.pid], 10000);
    }
    if (this.driver && this.driver.exitCode === null && this.driver.signalCode === null) {
      const exited = new Promise((r) => this.driver.once('exit', r));
      this.driver.kill('SIGTERM');
      await exited;
    }
    // Helpers notice their parent's end by themselves; one still there after that is killed.
    if (!(await ended(family, 10000))) {
      for (const pid of family) signal(pid, 'SIGKILL');
      await ended(family, 10000);
    }
    if (!keepHome) rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

// Whether `pid` still runs (a zombie, ended but not yet reaped by its parent, does not).
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

// The processes below `pid`, children of any of its threads, and theirs.
function descendants(pid) {
  const found = [];
  const visit = (parent) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = '';
      try {
        children = readFileSync(`/proc/${parent}/task/${task}/children`, 'utf8');
      } catch {
        continue;
      }
      for (const child of children.trim().split(/\s+/).filter(Boolean).map(Number)) {
        if (found.includes(child)) continue;
        found.push(child);
        visit(child);
      }
    }
  };
  visit(pid);
  return found;
}

// Whether every process of `pids` has ended within `ms`.
async function ended(pids, ms) {
  const deadline = Date.now() + ms;
  while (pids.some(running)) {
    if (Date.now() > deadline) return false;
    await sleep(50);
  }
  return true;
}

// xdotool, when present: keys go to the main window through the X server, as a person's would.
export function xdotool(...args) {
  const result = spawnSync('xdotool', args, { encoding: 'utf8' });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout.trim() };
}

const found = (...args) => {
  const result = xdotool('search', ...args);
  return result.status === 0 ? result.stdout.split('\n').filter(Boolean) : [];
};

/** The application's windows (on the screen unless `visible` is false; with `name`, those whose
 * title matches that pattern), found by their class as any X client can: no window manager or
 * property a host may leave unset (_NET_WM_PID) is needed. The class is the program's name:
 * "corvane", or that of a test program built on the shell ("corvane-shell-e2e"). */
export function appWindows({ name, visible = true } = {}) {
  const shown = visible ? ['--onlyvisible'] : [];
  const ours = found(...shown, '--class', '^corvane');
  if (name === undefined) return ours;
  const named = new Set(found(...shown, '--name', name));
  return ours.filter((id) => named.has(id));
}

/** A window's place and size on the screen. */
export function windowGeometry(id) {
  const shell = xdotool('getwindowgeometry', '--shell', id).stdout;
  const value = (key) => Number((shell.match(new RegExp(`^${key}=(-?\\d+)$`, 'm')) ?? [])[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

/** The application's main window: the largest of its windows on the screen; null when none is. */
export function mainWindowId() {
  let best = null;
  for (const id of appWindows()) {
    const { width, height } = windowGeometry(id);
    if (!best || width * height > best.area) best = { id, area: width * height };
  }
  return best ? best.id : null;
}

export function hasProgram(name) {
  return (process.env.PATH || '').split(':').some((dir) => dir && existsSync(join(dir, name)));
}

export function defaultBinary(root) {
  if (process.env.CORVANE_APP) return process.env.CORVANE_APP;
  for (const dir of [process.env.CORVANE_BUILD_DIR, join(root, 'build')].filter(Boolean)) {
    for (const name of ['corvane', 'corvane-shell-e2e']) {
      const candidate = join(dir, 'bin', name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no application binary found: set CORVANE_APP or build into build/');
}

// Page mode: an offline page opened from disk (file://) in WebKitGTK's MiniBrowser, driven by
// the same WebDriver session as the application; no application and no network.
export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export class PageBrowser extends App {
  constructor({ env = {}, args = [], home } = {}) {
    super({ binary: MINIBROWSER, env, args, home });
  }

  async open(url) {
    await this.command('POST', '/url', { url });
  }

  // Runs `body` (a function body) in the page and returns its value.
  async evaluate(body, args = []) {
    return this.command('POST', '/execute/sync', { script: body, args });
  }

  async waitUntil(body, timeoutMs = 10000, what = 'condition') {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.evaluate(body)) return;
      } catch {
        // still loading
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(50);
    }
  }

  async click(css) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: css });
    await this.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  async type(css, text) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: css });
    await this.command('POST', `/element/${Object.values(element)[0]}/value`, { text });
  }
}
