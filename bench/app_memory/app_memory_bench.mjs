// Prints the application's memory with a large shoot open in the culling studio and being
// measured, beside a bare WebKitGTK page (bare-echo-app) doing the same grid work, run after it
// on the same machine. Memory is the resident set of every process of each program (the program
// itself, its web and network processes, the sandbox's helpers), sampled every 100 ms; each
// program's peak and settled figure (the mean of the last two seconds after the scroll) are
// printed, and the ratio of the totals.
// - The shoot: COUNT JPEGs of a camera's 3:2 shape, 1,200 x 800 px, made from 8 generated
//   pictures, each file made unique by trailing bytes after its end marker.
// - The application: the shoot opened from the home page, the grid shown while the measuring
//   runs, then scrolled through from top to bottom once the measuring has ended.
// - The bare page (bare_grid.mjs): the grid the application showed (its area, columns, cell
//   size, the rows in view and three on each side in the page, pictures let go when their row
//   leaves), of 480 x 320 px files as the application's grid pictures, scrolled through in the
//   same steps at the application's pace.
// node app_memory_bench.mjs APP_BINARY CORVANE_IMAGE BARE_ECHO_BINARY [COUNT]  (under an Xvfb)
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp } from '../support/app_bench.mjs';
import { makeShoot } from '../../tests/e2e/generated_photos.mjs';
import { runBareGrid } from './bare_grid.mjs';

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

// Samples the tree of `pid` every 100 ms until stop(): each sample is its time, the resident
// set of each program (by process name, summed) and their total.
function sampler(pid) {
  const samples = [];
  const take = () => {
    const by = new Map();
    for (const p of treeOf(pid)) by.set(p.name, (by.get(p.name) ?? 0) + p.rss);
    samples.push({ at: Date.now(), by, total: [...by.values()].reduce((a, b) => a + b, 0) });
  };
  take();
  const timer = setInterval(take, 100);
  timer.unref();
  return {
    samples,
    stop() {
      take();
      clearInterval(timer);
      return samples;
    },
  };
}

// Of the samples taken in [from, to]: the peak (each program's own peak, and the highest total)
// and the settled figure (each program's mean and the mean total).
function figures(samples, from, to) {
  const inside = samples.filter((s) => s.at >= from && s.at <= to);
  const names = [...new Set(inside.flatMap((s) => [...s.by.keys()]))];
  const peak = new Map(names.map((n) => [n, Math.max(...inside.map((s) => s.by.get(n) ?? 0))]));
  const mean = new Map(names.map((n) => [n, inside.reduce((a, s) => a + (s.by.get(n) ?? 0), 0) / inside.length]));
  return {
    peak: { by: peak, total: Math.max(...inside.map((s) => s.total)) },
    settled: { by: mean, total: inside.reduce((a, s) => a + s.total, 0) / inside.length },
  };
}

const mib = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;
const byProgram = (figure) =>
  [...figure.by]
    .filter(([, rss]) => rss >= MiB)
    .sort((a, b) => b[1] - a[1])
    .map(([name, rss]) => `${name} ${(rss / MiB).toFixed(0)}`)
    .join(', ');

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

const SETTLE_MS = 4000;

const scratch = mkdtempSync(join(tmpdir(), 'corvane-memory-'));
let app;
try {
  // The shoot.
  const base = join(scratch, 'base');
  makeShoot(base, imageTool, 8, () => [1200, 800]);
  const shoot = join(scratch, 'shoot');
  const bytes = spread(base, shoot);
  console.log(`shoot: ${count} JPEGs of 1200 x 800 px, ${(bytes / count / 1024).toFixed(0)} KiB each`);

  // The application: the shoot is known to the home page from the second start on.
  const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
  app = await startApp(binary, env);
  await app.run(`await invoke('cull_open_folder', { folder: ${JSON.stringify(shoot)} }); await invoke('cull_cancel'); await invoke('cull_close');`);
  const home = app.home;
  app.home = join(home, 'spare');
  mkdirSync(app.home);
  await app.stop();

  app = await startApp(binary, env, home);
  const watch = sampler(app.pid);
  const openedAt = Date.now();
  await app.waitFor(`return !!document.querySelector('[data-testid="home-cull-open-0"]');`, 60000, 'the shoot on the home page');
  await app.run(`document.querySelector('[data-testid="home-cull-open-0"]').click();`);
  await app.waitFor(`return !!document.querySelector('[data-testid="culling-workspace"]');`, 120000, 'the culling workspace');
  await app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', bubbles: true }));`);
  await app.waitFor(`return !!document.querySelector('.cull-grid__scroll [data-testid="cull-cell"]');`, 60000, 'the culling grid');
  // What the grid shows, for the bare page to show the same.
  const geometry = await app.run(`
    const el = document.querySelector('.cull-grid__scroll');
    const cells = [...el.querySelectorAll('[data-testid="cull-cell"]')];
    const lefts = [...new Set(cells.map((c) => c.offsetLeft))].sort((a, b) => a - b);
    const tops = [...new Set(cells.map((c) => c.offsetTop))].sort((a, b) => a - b);
    return { width: el.clientWidth, height: el.clientHeight, columns: lefts.length, cellWidth: cells[0].offsetWidth,
      cellHeight: cells[0].offsetHeight, thumbHeight: cells[0].querySelector('.cull-cell__thumb').offsetHeight,
      padding: lefts[0], gap: lefts[1] - lefts[0] - cells[0].offsetWidth, pitch: tops[1] - tops[0] };`);
  const measuringFrom = Date.now();
  await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]');`, 30 * 60 * 1000, 'the end of measuring');
  const measuredAt = Date.now();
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
  let steps = 0;
  for (let moved = true; moved; steps++) ({ moved, drawn } = await app.run(STEP));
  const scrolledAt = Date.now();
  await sleep(SETTLE_MS);
  const appSamples = watch.stop();
  const stepMs = (scrolledAt - measuredAt) / steps;
  await app.stop();
  app = undefined;
  const measuring = figures(appSamples, openedAt, measuredAt);
  const scrolling = figures(appSamples, measuredAt, scrolledAt);
  const appSettled = figures(appSamples, scrolledAt + SETTLE_MS / 2, scrolledAt + SETTLE_MS).settled;

  // The bare page, on pictures of the application's grid picture size (480 px long edge),
  // stepping as long as the application's steps took.
  const small = join(scratch, 'small');
  makeShoot(small, imageTool, 8, () => [480, 320]);
  const cells = join(scratch, 'cells');
  spread(small, cells);
  const bareGeometry = { ...geometry, gap: geometry.pitch - geometry.cellHeight, count };
  const bare = await runBareGrid({ binary: bareBinary, scratch, folder: cells, geometry: bareGeometry, stepMs: Math.max(0, stepMs - 16), settleMs: SETTLE_MS, watch: sampler });
  const bareRun = figures(bare.seen, 0, bare.doneAt);
  const bareSettled = figures(bare.seen, bare.doneAt - SETTLE_MS / 2, bare.doneAt).settled;

  const load = () => loadavg().map((l) => l.toFixed(1)).join(' ');
  console.log(`grid: ${geometry.columns} columns of ${geometry.cellWidth} x ${geometry.cellHeight} px cells in ${geometry.width} x ${geometry.height} px, ${steps} scroll steps of ${stepMs.toFixed(0)} ms`);
  console.log(`bare WebKitGTK page, the same grid of ${count} cells scrolled through (${bare.page.pictures} pictures in the page at the end):`);
  console.log(`  peak ${mib(bareRun.peak.total)} (${byProgram(bareRun.peak)}); settled ${mib(bareSettled.total)} (${byProgram(bareSettled)})`);
  console.log(`application, ${count} frames open and measuring (${((measuredAt - measuringFrom) / 1000).toFixed(0)} s):`);
  console.log(`  peak ${mib(measuring.peak.total)} (${byProgram(measuring.peak)})`);
  console.log(`application, then the grid scrolled through (${drawn} pictures in the page at the end):`);
  console.log(`  peak ${mib(scrolling.peak.total)} (${byProgram(scrolling.peak)}); settled ${mib(appSettled.total)} (${byProgram(appSettled)})`);
  const worst = Math.max(measuring.peak.total, scrolling.peak.total);
  console.log(`ratio ${(worst / bareRun.peak.total).toFixed(2)}x the bare page, peak of both (target <= 1.6x); settled ${(appSettled.total / bareSettled.total).toFixed(2)}x; load ${load()}`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
  rmSync(scratch, { recursive: true, force: true });
}
