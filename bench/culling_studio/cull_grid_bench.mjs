// Prints the culling studio's figures in the real application for a large shoot:
// - the page's own work per frame while the culling grid scrolls (the script of each scroll
//   step and a forced layout read, timed with performance.now()), with the intervals between
//   animation frames, steadily through a stretch twice and in jumps over the whole shoot;
// - beside it, in the same run: the idle page's frame time and the library grid's scroll on the
//   same photos (WebKitGTK has no long-task entries, so both are timed the same way);
// - the time from the P key to the next frame's loupe picture, beside the view picture's
//   latency alone.
// node cull_grid_bench.mjs APP_BINARY CORVANE_IMAGE [COUNT]   (under an Xvfb, 1440x900)
import { join } from 'node:path';
import { writeUniqueShoot } from '../../tests/e2e/generated_photos.mjs';
import { IDLE_FRAMES, saveEmptyProject, startApp, stopKeepingHome } from '../support/app_bench.mjs';

const [binary, imageTool, countText] = process.argv.slice(2);
const count = Number(countText || 5000);
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
const fixed = (x) => (typeof x === 'number' ? x.toFixed(1) : String(x));

const start = (home, args) => startApp(binary, env, home, args);

// One frame loop: each frame scrolls the element by `step` px ("spread": 1/frames of the range)
// and times its own work (the scroll and a layout read); answers the page-work and the
// frame-interval figures.
const SCROLL = (selector, from, step, frames) => `
  const el = document.querySelector(${JSON.stringify(selector)});
  const range = el.scrollHeight - el.clientHeight;
  const by = ${JSON.stringify(step)} === 'spread' ? range / ${frames} : ${JSON.stringify(step)};
  el.scrollTop = range * ${from};
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const gaps = [];
  const work = [];
  let last = performance.now();
  await new Promise((resolve) => {
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (gaps.length >= ${frames}) return resolve();
      const t0 = performance.now();
      el.scrollTop = (el.scrollTop + by) % Math.max(1, range);
      el.dispatchEvent(new Event('scroll'));
      void el.offsetHeight;
      void el.querySelector('img')?.getBoundingClientRect();
      work.push(performance.now() - t0);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  // Work done in the frame after a step (React's commit of the new rows) shows in the gaps.
  const stats = (list) => {
    const s = [...list].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], over: s.filter((g) => g > 16.7).length };
  };
  return { frames: gaps.length, px: Math.round(by), work: stats(work), gaps: stats(gaps), drawn: el.querySelectorAll('img').length };
`;

const line = (name, r) =>
  `${name}, ${r.px} px a frame: ${r.frames} frames; page work median ${fixed(r.work.median)} ms, p95 ${fixed(r.work.p95)} ms, max ${fixed(r.work.max)} ms, ${r.work.over} over 16.7 ms; frame interval median ${fixed(r.gaps.median)} ms, p95 ${fixed(r.gaps.p95)} ms, ${r.gaps.over} over 16.7 ms; ${r.drawn} pictures drawn`;

let app;
try {
  app = await start();
  const home = app.home;
  const project = join(home, 'Large.albumproj');
  await saveEmptyProject(app, project, 'Large');
  await stopKeepingHome(app);

  const shoot = writeUniqueShoot(home, imageTool, count, [240, 160]);

  // The culling studio: open the shoot, stop its measuring so that only the page works, grid.
  app = await start(home);
  const opened = await app.run(`
    const t0 = performance.now();
    await invoke('cull_open_folder', { folder: ${JSON.stringify(shoot)} });
    const ms = performance.now() - t0;
    await invoke('cull_close');
    return ms;
  `);
  console.log(`cull_open_folder of ${count} frames: ${fixed(opened)} ms`);
  // The home page lists the shoot from the next start on.
  await stopKeepingHome(app);
  app = await start(home);
  await app.waitFor(`return !!document.querySelector('[data-testid="home-cull-open-0"]');`, 60000, 'the shoot on the home page');
  await app.run(`document.querySelector('[data-testid="home-cull-open-0"]').click();`);
  await app.waitFor(`return !!document.querySelector('[data-testid="culling-workspace"]');`, 120000, 'the culling workspace');
  await app.run(`await invoke('cull_cancel'); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', bubbles: true }));`);
  await app.waitFor(`return !!document.querySelector('.cull-grid__scroll [data-testid="cull-cell"]');`, 60000, 'the culling grid');
  await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]');`, 120000, 'the end of measuring');

  const idle = await app.run(IDLE_FRAMES);
  console.log(`idle page (the same frame loop, no scrolling): median ${fixed(idle.median)} ms, p95 ${fixed(idle.p95)} ms`);
  const passes = [
    ['culling grid, steady from the middle (thumbnails load)', 0.5, 60],
    ['culling grid, the same stretch again (thumbnails cached)', 0.5, 60],
    ['culling grid, jumps over the whole shoot', 0, 'spread'],
  ];
  for (const [name, from, step] of passes) console.log(line(name, await app.run(SCROLL('.cull-grid__scroll', from, step, 100))));

  // P in the review view to the next frame's picture, beside the view picture alone.
  const loupe = await app.run(`
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
    const pictureOf = () => document.querySelector('[data-testid="cull-view-picture"]');
    const loaded = async (previous) => {
      for (;;) {
        const img = pictureOf();
        if (img && img.src !== previous && img.complete && img.naturalWidth > 0) return img.src;
        await new Promise((r) => requestAnimationFrame(r));
      }
    };
    key('e');
    let src = await loaded(null);
    const keyTimes = [];
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      key('p');
      src = await loaded(src);
      keyTimes.push(performance.now() - t0);
      await sleep(150);
    }
    // The same pictures' latency alone, for frames not yet asked for.
    const generation = Number(src.split('/cull/')[1].split('-')[0]);
    const alone = [];
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      await new Promise((resolve) => {
        const img = new Image();
        img.onload = img.onerror = resolve;
        img.src = 'album-asset://localhost/cull/' + generation + '-view-' + (2000 + i * 37);
      });
      alone.push(performance.now() - t0);
    }
    const med = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
    const p95 = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length * 0.95)];
    return { key: [med(keyTimes), p95(keyTimes)], alone: [med(alone), p95(alone)] };
  `);
  console.log(`P to the next frame's loupe picture: median ${fixed(loupe.key[0])} ms, p95 ${fixed(loupe.key[1])} ms; a /cull/ view picture alone: median ${fixed(loupe.alone[0])} ms, p95 ${fixed(loupe.alone[1])} ms`);
  await stopKeepingHome(app);

  // The library grid on the same photos, for comparison.
  app = await start(home, [project, shoot]);
  await app.waitFor(`return !!document.querySelector('[data-testid="import-summary-banner"]');`, 30 * 60 * 1000, 'the import');
  await app.run(`await new Promise((r) => setTimeout(r, 1000));`);
  console.log(line('library grid, jumps over the whole library', await app.run(SCROLL('[data-testid="virtual-photo-grid"]', 0, 'spread', 100))));
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
