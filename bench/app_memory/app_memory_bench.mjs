// Prints the application's memory with a large shoot open in the culling studio and being
// measured, beside a bare WebKitGTK page (bare-echo-app) sampled in the same run. Memory is the
// resident set of every process of each program (the program itself, its web and network
// processes, the sandbox's helpers), sampled every 100 ms; the figures are the peaks.
// - The shoot: COUNT JPEGs of a camera's 3:2 shape, 1,200 x 800 px, made from 8 generated
//   pictures, each file made unique by trailing bytes after its end marker.
// - The application: the shoot opened from the home page, the grid shown while the measuring
//   runs, then scrolled through from top to bottom once the measuring has ended.
// - The bare page: one window with a page of as many plain cells as frames, each a lazily
//   loaded <img> of its own file, 480 x 320 px as the application's grid pictures, scrolled
//   through the same way.
// node app_memory_bench.mjs APP_BINARY CORVANE_IMAGE BARE_ECHO_BINARY [COUNT]  (inside xvfb-run)
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { makeShoot } from '../../tests/e2e/generated_photos.mjs';

const [binary, imageTool, bareBinary, countText] = process.argv.slice(2);
const count = Number(countText || 2000);
const MiB = 1024 * 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The process `pid` and everything it started, with each one's resident set in bytes.
function treeOf(pid) {
  const found = [];
  const visit = (id) => {
    let status;
    try {
      status = readFileSync(`/proc/${id}/status`, 'utf8');
    } catch {
      return;
    }
    const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? '?';
    const rss = Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1] ?? 0) * 1024;
    found.push({ pid: id, name, rss });
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${id}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = '';
      try {
        children = readFileSync(`/proc/${id}/task/${task}/children`, 'utf8').trim();
      } catch {
        continue;
      }
      for (const child of children.split(/\s+/).filter(Boolean)) visit(Number(child));
    }
  };
  visit(pid);
  return found;
}

// Samples the tree of `pid` until stop() is called; stop() answers the peak total and the
// processes' share of it at that peak.
function sampler(pid) {
  let peak = { total: 0, processes: [] };
  const take = () => {
    const processes = treeOf(pid);
    const total = processes.reduce((sum, p) => sum + p.rss, 0);
    if (total > peak.total) peak = { total, processes };
  };
  take();
  const timer = setInterval(take, 100);
  timer.unref();
  return {
    stop() {
      take();
      clearInterval(timer);
      return peak;
    },
  };
}

const shares = (peak) => {
  const by = new Map();
  for (const p of peak.processes) by.set(p.name, (by.get(p.name) ?? 0) + p.rss);
  return [...by].sort((a, b) => b[1] - a[1]).map(([name, rss]) => `${name} ${(rss / MiB).toFixed(0)}`).join(', ');
};
const mib = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;

// The same page work in both programs: scroll the element to its end in steps, a frame apart;
// an expression that answers the number of pictures in the page at the end.
const SCROLL_THROUGH = (selector) => `(async () => {
  const el = document.querySelector(${JSON.stringify(selector)});
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  for (let top = 0; top <= el.scrollHeight; top += el.clientHeight / 2) {
    el.scrollTop = top;
    el.dispatchEvent(new Event('scroll'));
    await frame();
    await new Promise((r) => setTimeout(r, 30));
  }
  return el.querySelectorAll('img').length;
})()`;

// Writes `count` files made unique by trailing bytes after the end marker, cycling through
// the pictures in `base`; answers their total size.
function spread(base, folder) {
  const bases = readdirSync(base).map((name) => readFileSync(join(base, name)));
  mkdirSync(folder);
  let bytes = 0;
  for (let i = 1; i <= count; i++) {
    const tail = Buffer.alloc(8);
    tail.writeUInt32BE(i, 4);
    const file = join(folder, `IMG_${String(i).padStart(5, '0')}.jpg`);
    writeFileSync(file, Buffer.concat([bases[i % bases.length], tail]));
    bytes += statSync(file).size;
  }
  return bytes;
}

function bareRun(scratch, folder) {
  // Plain cells of 160 x 107 px with a picture each, in a scrolling grid as large as the shoot.
  const script = `
    if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
    document.body.style.margin = '0';
    const grid = document.createElement('div');
    grid.id = 'grid';
    grid.style.cssText = 'height:100vh;overflow:auto;display:grid;grid-template-columns:repeat(auto-fill,164px);gap:4px';
    for (let i = 1; i <= ${count}; i++) {
      const img = document.createElement('img');
      img.width = 160; img.height = 107; img.loading = 'lazy';
      img.src = 'IMG_' + String(i).padStart(5, '0') + '.jpg';
      grid.appendChild(img);
    }
    document.body.appendChild(grid);
    await new Promise((r) => requestAnimationFrame(() => r()));
    await ${SCROLL_THROUGH('#grid')};
    await new Promise((r) => setTimeout(r, 1500));
    return { ready: true };`;
  const file = join(scratch, 'bare.js');
  writeFileSync(file, script);
  return new Promise((resolve, reject) => {
    const child = spawn(bareBinary, [file, `file://${folder}/`], { env: { ...process.env, HOME: scratch }, stdio: ['ignore', 'pipe', 'inherit'] });
    const watch = sampler(child.pid);
    let text = '';
    child.stdout.on('data', (d) => (text += d));
    child.on('exit', (code) => {
      const peak = watch.stop();
      if (!/"ready":true/.test(text)) reject(new Error(`bare-echo-app ended (${code}) without its page done: ${text}`));
      else resolve(peak);
    });
  });
}

const scratch = mkdtempSync(join(tmpdir(), 'corvane-memory-'));
let app;
try {
  // The shoot.
  const base = join(scratch, 'base');
  makeShoot(base, imageTool, 8, () => [1200, 800]);
  const shoot = join(scratch, 'shoot');
  const bytes = spread(base, shoot);
  console.log(`shoot: ${count} JPEGs of 1200 x 800 px, ${(bytes / count / 1024).toFixed(0)} KiB each`);

  // The bare page's pictures: files of the application's grid picture size.
  const small = join(scratch, 'small');
  makeShoot(small, imageTool, 8, () => [480, 320]);
  const cells = join(scratch, 'cells');
  spread(small, cells);
  const bare = await bareRun(scratch, cells);

  // The application: the shoot is known to the home page from the second start on.
  const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
  app = new App({ binary, env });
  await app.start();
  await app.waitForMainWindow();
  await app.run(`await invoke('cull_open_folder', { folder: ${JSON.stringify(shoot)} }); await invoke('cull_cancel'); await invoke('cull_close');`);
  const home = app.home;
  app.home = join(home, 'spare');
  mkdirSync(app.home);
  await app.stop();

  app = new App({ binary, env });
  app.home = home;
  await app.start();
  await app.waitForMainWindow();
  const watch = sampler(app.pid);
  await app.waitFor(`return !!document.querySelector('[data-testid="home-cull-open-0"]');`, 60000, 'the shoot on the home page');
  await app.run(`document.querySelector('[data-testid="home-cull-open-0"]').click();`);
  await app.waitFor(`return !!document.querySelector('[data-testid="culling-workspace"]');`, 120000, 'the culling workspace');
  await app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', bubbles: true }));`);
  await app.waitFor(`return !!document.querySelector('.cull-grid__scroll [data-testid="cull-cell"]');`, 60000, 'the culling grid');
  const measuringFrom = Date.now();
  await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]');`, 30 * 60 * 1000, 'the end of measuring');
  const measuring = watch.stop();
  const measuredIn = (Date.now() - measuringFrom) / 1000;
  const after = sampler(app.pid);
  // In short calls, each under the driver's script time limit however busy the machine is.
  const STEP = `
    const el = document.querySelector('.cull-grid__scroll');
    const at = el.scrollTop;
    el.scrollTop = at + el.clientHeight / 2;
    el.dispatchEvent(new Event('scroll'));
    await new Promise((r) => requestAnimationFrame(() => r()));
    await new Promise((r) => setTimeout(r, 30));
    return { moved: el.scrollTop > at, drawn: el.querySelectorAll('img').length };`;
  let drawn = 0;
  for (let moved = true; moved; ) ({ moved, drawn } = await app.run(STEP));
  await sleep(1500);
  const scrolled = after.stop();

  const worst = measuring.total > scrolled.total ? measuring : scrolled;
  console.log(`bare WebKitGTK page, ${count} picture cells scrolled through: ${mib(bare.total)} (${shares(bare)})`);
  console.log(`application, ${count} frames open and measuring (${measuredIn.toFixed(0)} s): ${mib(measuring.total)} (${shares(measuring)})`);
  console.log(`application, then the grid scrolled through (${drawn} pictures in the page at the end): ${mib(scrolled.total)} (${shares(scrolled)})`);
  console.log(`ratio ${(worst.total / bare.total).toFixed(2)}x the bare page, peak of both (target <= 1.6x)`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
  rmSync(scratch, { recursive: true, force: true });
}
