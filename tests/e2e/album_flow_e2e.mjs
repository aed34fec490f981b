// The automatic flow and the storyboard in the real application:
//   node album_flow_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// A project and a folder of 100 generated JPEGs are opened together; the auto-flow wizard
// previews and builds the album, which then holds spreads with the photos. In the storyboard a
// spread card is dragged onto another (the spread moves) and undo puts it back. The album is
// then grown to 60 spreads and the storyboard's frame time while scrolling is printed.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { STEADY } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot } from './project_start.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const PHOTOS = 100;

const HELPERS = `${STEADY}
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (sel, ms = 20000, ok = () => true) => {
    const end = Date.now() + ms;
    for (;;) {
      const node = document.querySelector(sel);
      if (node && ok(node)) return node;
      if (Date.now() > end) throw new Error('not found: ' + sel);
      await sleep(50);
    }
  };
  const click = (node, extra = {}) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...extra }));
  const cards = () => [...document.querySelectorAll('[data-testid="storyboard-card"]')];
  const order = () => cards().map((c) => c.dataset.spreadId);
  // A drag from one node to another; resolves with the drop hint the storyboard showed on the way.
  const drag = async (from, to, extra = {}) => {
    const data = new DataTransfer();
    const at = (node) => {
      const r = node.getBoundingClientRect();
      return { bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, ...extra };
    };
    from.dispatchEvent(new DragEvent('dragstart', at(from)));
    to.dispatchEvent(new DragEvent('dragover', at(to)));
    await steady();
    const hint = document.querySelector('[data-testid="storyboard-drop-hint"]')?.textContent ?? null;
    to.dispatchEvent(new DragEvent('drop', at(to)));
    from.dispatchEvent(new DragEvent('dragend', at(from)));
    return hint;
  };
`;

const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
let app;
let status = 0;
try {
  app = new App({ binary, env });
  await app.open();
  const home = app.home;
  const project = join(home, 'Flow.albumproj');
  const shoot = join(home, 'shoot');
  // Every third photo upright, so that the layouts mix orientations.
  makeShoot(shoot, imageTool, PHOTOS, (i) => (i % 3 === 0 ? [160, 240] : [240, 160]));
  // The second start opens the project and the folder together, as from the file manager.
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Flow', shoot });

  const imported = await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    return document.querySelector('[data-testid="library-count"]').textContent;
  `);
  assert.equal(imported, String(PHOTOS), 'the library holds the generated photos');

  // The wizard: all photos, automatic spreads; the preview comes from the worker, then the build.
  const built = await app.run(`${HELPERS}
    click(await wait('[data-testid="album-auto-flow"]:not([disabled])'));
    await wait('[data-testid="autoflow-dialog"]');
    const source = await wait('[data-testid="autoflow-source-count"]');
    // The wizard analyses the photos that have no analysis yet before it previews: on a busy
    // machine that takes a while.
    await wait('[data-testid="autoflow-preview"]', 180000);
    // A fit notice blocks building until one of its choices is taken: the roomier count here.
    await steady();
    const notice = document.querySelector('[data-testid="autoflow-tight-add"], [data-testid="autoflow-overflow-raise"]');
    const blocked = notice ? document.querySelector('[data-testid="autoflow-build"]').disabled : null;
    if (notice) click(notice);
    const build = await wait('[data-testid="autoflow-build"]', 30000, (b) => !b.disabled);
    const preview = document.querySelectorAll('[data-testid="autoflow-preview-spread"]').length;
    window.__shot = true;
    await steady();
    return { notice: notice?.textContent ?? null, blocked, source: source.textContent, preview, summary: document.querySelector('[data-testid="autoflow-summary"]')?.textContent ?? null, ready: !build.disabled };
  `);
  writeFileSync(join(screenshots, 'auto-flow-dialog.png'), await app.screenshot());
  console.log(`wizard: ${JSON.stringify(built)}`);
  assert.match(built.source, new RegExp(`^${PHOTOS} photos`), 'every library photo is in the source');
  assert.ok(built.preview > 1, 'the preview shows the planned spreads');
  if (built.notice) assert.equal(built.blocked, true, 'building waits while the fit notice stands');

  const album = await app.run(`${HELPERS}
    click(await wait('[data-testid="autoflow-build"]'));
    const end = Date.now() + 10000;
    while (document.querySelector('[data-testid="autoflow-dialog"]') && Date.now() < end) await sleep(50);
    await steady();
    window.__corvane.emit('menu-command', 'file.save');
    await steady();
    const saved = await invoke('open_project', { path: ${JSON.stringify(project)} });
    const album = saved.album ?? saved;
    const ids = album.spreads.flatMap((s) => s.elements.filter((e) => e.kind === 'image' && e.photoId).map((e) => e.photoId));
    const library = await invoke('list_project_photo_assets', { path: ${JSON.stringify(project)} });
    return {
      spreads: album.spreads.length,
      filled: album.spreads.filter((s) => s.elements.some((e) => e.kind === 'image' && e.photoId)).length,
      placed: ids.length,
      distinct: new Set(ids).size,
      known: ids.filter((id) => library.some((p) => p.id === id)).length,
      notice: document.querySelector('[data-testid="album-notice"]')?.innerText ?? null,
    };
  `);
  console.log(`built album: ${JSON.stringify(album)}`);
  assert.ok(album.spreads > 1 && album.filled === album.spreads, 'every spread of the built album holds photos');
  assert.equal(album.distinct, PHOTOS, 'every photo is placed');
  assert.equal(album.placed, PHOTOS, 'and none twice');
  assert.equal(album.known, PHOTOS, 'the placed photos are the library photos');

  // The storyboard: spread 1 dragged onto spread 3 moves it there; undo puts it back.
  const moved = await app.run(`${HELPERS}
    click(await wait('[data-testid="album-storyboard"]'));
    await wait('[data-testid="storyboard-card"]');
    await steady();
    const before = order();
    const spreadHint = await drag(cards()[0], cards()[2]);
    await steady();
    const after = order();
    click(await wait('[data-testid="album-undo"]'));
    await steady();
    const undone = order();
    // A photo dragged from the first spread onto the second: both are laid out again.
    const photos = (card) => [...card.querySelectorAll('[data-testid="storyboard-photo"]')].map((p) => p.dataset.photoId);
    const moving = cards()[0].querySelector('[data-testid="storyboard-photo"]');
    const photoId = moving.dataset.photoId;
    const counts = [photos(cards()[0]).length, photos(cards()[1]).length];
    const photoHint = await drag(moving, cards()[1]);
    await steady();
    const photoMove = { photoHint, photoId, counts, first: photos(cards()[0]), second: photos(cards()[1]) };
    click(await wait('[data-testid="album-undo"]'));
    await steady();
    photoMove.undone = [photos(cards()[0]).length, photos(cards()[1]).length];
    return { spreadHint, before, after, undone, photoMove, facts: document.querySelector('[data-testid="storyboard-facts"]').textContent };
  `);
  console.log(`storyboard: ${moved.facts}`);
  assert.deepEqual(moved.after.slice(0, 3), [moved.before[1], moved.before[2], moved.before[0]], 'the first spread now stands third');
  assert.deepEqual(moved.undone, moved.before, 'undo restores the order');
  assert.equal(moved.spreadHint, ' · Release to insert here', 'a dragged card says what its drop does');
  const pm = moved.photoMove;
  assert.equal(pm.photoHint, ' · Release to move to this spread', 'so does a dragged photo');
  assert.ok(!pm.first.includes(pm.photoId) && pm.second.includes(pm.photoId), 'the dragged photo moved to the second spread');
  assert.deepEqual([pm.first.length, pm.second.length], [pm.counts[0] - 1, pm.counts[1] + 1], 'both spreads were laid out again');
  assert.deepEqual(pm.undone, pm.counts, 'undo takes the move back in one step');
  writeFileSync(join(screenshots, 'storyboard.png'), await app.screenshot());

  // The chapter's opening spread from its heading menu: one spread more at the chapter's start,
  // holding one photo and the chapter's title; undo takes it away again.
  const opening = await app.run(`${HELPERS}
    const facts = () => document.querySelector('[data-testid="storyboard-facts"]').textContent;
    const before = { facts: facts(), order: order() };
    click(await wait('[data-testid="storyboard-chapter-menu"]'));
    click(await wait('[data-testid="storyboard-chapter-opening"]'));
    await steady();
    const first = cards()[0];
    const opened = { facts: facts(), photos: first.querySelectorAll('[data-testid="storyboard-photo"]').length, id: first.dataset.spreadId, label: document.querySelector('[data-testid="album-undo"]').getAttribute('data-tip') ?? '' };
    click(await wait('[data-testid="album-undo"]'));
    await steady();
    return { before, opened, after: { facts: facts(), order: order() } };
  `);
  console.log(`chapter opening: ${JSON.stringify(opening.opened)}`);
  assert.match(opening.opened.facts, new RegExp('^' + (Number(opening.before.facts.split(' ')[0]) + 1) + ' spreads'), 'the opening spread is one spread more');
  assert.equal(opening.opened.photos, 1, 'it holds the chapter hero alone');
  assert.ok(!opening.before.order.includes(opening.opened.id), 'it is a new spread at the chapter start');
  // The board draws only the rows near its view, and the view's height changes as a notice
  // above it comes and goes: compare the cards both states show, and the counts of the whole.
  const shownBoth = Math.min(opening.before.order.length, opening.after.order.length);
  assert.ok(shownBoth >= 8, `the board shows its first cards (${shownBoth})`);
  assert.deepEqual(opening.after.order.slice(0, shownBoth), opening.before.order.slice(0, shownBoth), 'undo takes it away');
  assert.equal(opening.after.facts, opening.before.facts, 'undo takes it away: the spread count is as before');

  // Frame time while scrolling the storyboard of a 60-spread album: the built spreads repeated.
  const big = await app.run(`
    const saved = await invoke('open_project', { path: ${JSON.stringify(project)} });
    const built = saved.album ?? saved;
    const settings = { ...built.settings, pageCount: 120 };
    const album = await invoke('create_album', { settings });
    album.spreads = album.spreads.map((s, i) => {
      const from = built.spreads[i % built.spreads.length];
      return { ...s, elements: from.elements.map((e) => ({ ...e, id: s.id + '__' + e.id })) };
    });
    await invoke('save_project', { path: ${JSON.stringify(project)}, album });
    await invoke('add_recent_project', { path: ${JSON.stringify(project)}, title: 'Flow' });
    return album.spreads.length;
  `);
  assert.equal(big, 60);
  await app.run('location.reload();').catch(() => undefined);
  await app.waitForMainWindow();
  const scroll = await app.run(`${HELPERS}
    click(await wait('[data-testid="home-album-open-0"]', 20000));
    await wait('[data-testid="album-storyboard"]', 20000);
    const end = Date.now() + 10000;
    while (document.querySelector('[data-testid="welcome-hub"]') && Date.now() < end) await sleep(50);
    await steady();
    const toggle = document.querySelector('[data-testid="album-storyboard"]');
    if (toggle.getAttribute('aria-pressed') !== 'true') click(toggle);
    const scroller = await wait('[data-testid="storyboard-scroller"]');
    await steady();
    const spreads = document.querySelector('[data-testid="storyboard-facts"]').textContent;
    // Frame intervals of one pass from the top to the end, 24 px a frame.
    const pass = () =>
      new Promise((done) => {
        const frames = [];
        let last = performance.now();
        const step = (now) => {
          frames.push(now - last);
          last = now;
          scroller.scrollTop += 24;
          if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1 || frames.length >= 400) done(frames.slice(1));
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      });
    const stats = (frames) => {
      const sorted = [...frames].sort((a, b) => a - b);
      const mean = frames.reduce((a, b) => a + b, 0) / frames.length;
      return { count: frames.length, median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)], max: sorted[sorted.length - 1], mean };
    };
    // The idle frame interval of this display, the floor of any figure below.
    const idle = [];
    for (let i = 0, last = performance.now(); i < 30; i++) {
      const now = await new Promise((r) => requestAnimationFrame(r));
      idle.push(now - last);
      last = now;
    }
    // The first pass decodes every thumbnail as it comes into view; the second scrolls warm.
    const first = stats(await pass());
    const drawn = cards().length;
    scroller.scrollTop = 0;
    await steady();
    const warm = stats(await pass());
    return { spreads, first, warm, idle: stats(idle.slice(1)).median, drawn };
  `);
  const line = (f) => `${f.count} frames, median ${f.median.toFixed(1)} ms, p95 ${f.p95.toFixed(1)} ms, max ${f.max.toFixed(1)} ms, mean ${f.mean.toFixed(1)} ms (${(1000 / f.mean).toFixed(0)} fps)`;
  console.log(`storyboard scroll of a 60-spread album (${scroll.spreads}); an idle frame ${scroll.idle.toFixed(1)} ms; ${scroll.drawn} cards drawn at the end`);
  console.log(`  first pass: ${line(scroll.first)}`);
  console.log(`  warm pass:  ${line(scroll.warm)}`);
  assert.match(scroll.spreads, /^60 /, 'the storyboard shows the 60 spreads');
  assert.ok(scroll.drawn < 60, 'only the cards near the viewport are drawn');
  writeFileSync(join(screenshots, 'storyboard-60.png'), await app.screenshot());
} catch (error) {
  console.error(String(error && error.stack ? error.stack : error));
  status = 1;
} finally {
  await app?.stop();
}
process.exit(status);
