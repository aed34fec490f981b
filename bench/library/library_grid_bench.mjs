// Prints the library grid's figures in the real application for a large library:
// - the import of N photos (default 20,000 small unique JPEGs);
// - the frame time of the page idle, and while the grid scrolls: steadily through a stretch
//   twice (the first pass loads the thumbnails from the picture scheme, the second finds them
//   in the page's cache), and in jumps spread over the whole library;
// - opening the saved project from the home page until the first screen of thumbnails shows,
//   and the time of each round trip the open makes.
// node library_grid_bench.mjs APP_BINARY CORVANE_IMAGE [COUNT]   (under an Xvfb)
import { join } from 'node:path';
import { writeUniqueShoot } from '../../tests/e2e/generated_photos.mjs';
import { IDLE_FRAMES, saveEmptyProject, startApp, stopKeepingHome } from '../support/app_bench.mjs';

const [binary, imageTool, countText] = process.argv.slice(2);
const count = Number(countText || 20000);
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

const start = (home, args) => startApp(binary, env, home, args);

// One animation-frame loop in the page: from `from` (a fraction of the scroll range) it
// scrolls the grid by `step` pixels a frame ("spread": by 1/frames of the whole range, so every
// frame shows new rows) for `frames` frames and answers the intervals' median, 95th
// percentile and maximum. The page's script timeout is 30 s, so a pass is a few hundred frames.
const SCROLL = (from, step, frames) => `
  const grid = document.querySelector('[data-testid="virtual-photo-grid"]');
  const range = grid.scrollHeight - grid.clientHeight;
  const by = ${JSON.stringify(step)} === 'spread' ? range / ${frames} : ${JSON.stringify(step)};
  grid.scrollTop = range * ${from};
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const gaps = [];
  let last = performance.now();
  await new Promise((resolve) => {
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (gaps.length >= ${frames}) return resolve();
      grid.scrollTop = (grid.scrollTop + by) % Math.max(1, range);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  gaps.sort((a, b) => a - b);
  const at = (q) => gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))];
  return { frames: gaps.length, medianMs: at(0.5), p95Ms: at(0.95), maxMs: gaps[gaps.length - 1], over20ms: gaps.filter((g) => g > 20).length, rendered: Number(grid.dataset.rendered), px: Math.round(by) };
`;

const fixed = (x) => (typeof x === 'number' ? x.toFixed(1) : x);
let app;
try {
  app = await start();
  const home = app.home;
  const project = join(home, 'Large.albumproj');
  await saveEmptyProject(app, project, 'Large');
  await stopKeepingHome(app);

  const shoot = writeUniqueShoot(home, imageTool, count, [96, 64]);

  const t0 = Date.now();
  app = await start(home, [project, shoot]);
  await app.waitFor(`return !!document.querySelector('[data-testid="import-summary-banner"]');`, 30 * 60 * 1000, 'the import');
  const importMs = Date.now() - t0;
  const counted = await app.run(`return document.querySelector('[data-testid="library-count"]').textContent;`);
  console.log(`import: ${counted} photos in ${(importMs / 1000).toFixed(1)} s (start of the app to the import summary)`);

  const idle = await app.run(IDLE_FRAMES);
  console.log(`idle page (no scrolling, the same frame loop): median ${fixed(idle.median)} ms, p95 ${fixed(idle.p95)} ms`);
  const passes = [
    ['steady, from the middle (thumbnails load)', 0.5, 60],
    ['steady, the same stretch again (thumbnails cached)', 0.5, 60],
    ['spread over the whole library', 0, 'spread'],
  ];
  for (const [name, from, step] of passes) {
    const r = await app.run(SCROLL(from, step, 600));
    console.log(`scroll ${name}, ${r.px} px a frame: ${r.frames} frames, median ${fixed(r.medianMs)} ms, p95 ${fixed(r.p95Ms)} ms, max ${fixed(r.maxMs)} ms, ${r.over20ms} over 20 ms, ${r.rendered} cards rendered`);
  }
  await app.run(`
    window.__corvane.emit('menu-command', 'file.save');
    const end = Date.now() + 120000;
    for (;;) {
      const photos = await invoke('count_project_photo_assets', { path: ${JSON.stringify(project)} }).catch(() => null)
        ?? (await invoke('list_project_photo_assets', { path: ${JSON.stringify(project)} })).length;
      if (photos === ${count} || Date.now() > end) return photos;
      await new Promise((r) => setTimeout(r, 500));
    }
  `);
  await stopKeepingHome(app);

  app = await start(home);
  const opened = await app.run(`
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const end = Date.now() + 30000;
    let button;
    while (!(button = document.querySelector('[data-testid="home-album-open-0"]')) && Date.now() < end) await sleep(20);
    const t0 = performance.now();
    button.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    let gridAt = null;
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const grid = document.querySelector('[data-testid="virtual-photo-grid"]');
      if (grid && gridAt === null) gridAt = performance.now() - t0;
      if (grid) {
        const box = grid.getBoundingClientRect();
        const inView = [...grid.querySelectorAll('img')].filter((img) => img.getBoundingClientRect().top < box.bottom);
        if (inView.length > 0 && inView.every((img) => img.complete && img.naturalWidth > 0)) return { gridMs: gridAt, thumbsMs: performance.now() - t0, shown: inView.length };
      }
      if (performance.now() - t0 > 60000) return { gridMs: gridAt, thumbsMs: null, shown: 0 };
    }
  `);
  console.log(`open from the home page: grid after ${fixed(opened.gridMs)} ms, first screen of ${opened.shown} thumbnails after ${fixed(opened.thumbsMs)} ms`);
  // The round trips the open makes, each timed alone in the page (native work, the reply's
  // transfer and its parsing), the median of five.
  const trips = await app.run(`
    const path = ${JSON.stringify(project)};
    const calls = [
      ['open_project', { path }],
      ['add_recent_project', { path, title: 'Large', spreadCount: 0, coverUrl: null, pageWidthMm: null, pageHeightMm: null }],
      ['list_project_photo_assets', { path }],
      ['check_missing_files', { path }],
      ['pending_read_folders', { projectPath: path }],
      ['list_photo_culling', { path }],
      ['project_photo_asset_status', { path }],
    ];
    const out = [];
    for (const [cmd, args] of calls) {
      const times = [];
      for (let i = 0; i < 5; i++) {
        const t0 = performance.now();
        await invoke(cmd, args).catch(() => null);
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      out.push([cmd, times[2]]);
    }
    return out;
  `);
  console.log(`open's round trips in the page (median of 5): ${trips.map(([cmd, ms]) => `${cmd} ${fixed(ms)} ms`).join(', ')}`);
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
