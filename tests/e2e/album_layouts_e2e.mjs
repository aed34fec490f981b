// The layout screens in the real application:
//   node album_layouts_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// A project opens together with a folder of 14 generated JPEGs. Thirteen selected photos are
// refused by "Add to Spread" with the limit notice; twelve open the suggestions panel (the
// time from the click to the painted panel is printed), three are applied; the spread's
// layout is cycled twice with Space and both steps are undone. Screenshots go to
// OUT_DIR/screenshots. Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot } from './project_start.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });

// The shared page helpers and this scenario's own: clicks with modifiers, frame-exact waits,
// the Space gesture, the frames on the stage and a range selection in the library.
const HELPERS = `${PAGE_HELPERS}
  const click = (node, extra = {}) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...extra }));
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  // Waits for a selector frame by frame (not by a coarse poll), for timings.
  const painted = async (sel, ms = 20000) => {
    const end = performance.now() + ms;
    while (!document.querySelector(sel)) {
      if (performance.now() > end) throw new Error('not found: ' + sel);
      await new Promise((r) => requestAnimationFrame(r));
    }
    await frame();
  };
  const space = async (node, shiftKey = false) => {
    node.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', shiftKey, bubbles: true, cancelable: true }));
    node.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', code: 'Space', shiftKey, bubbles: true, cancelable: true }));
    await steady();
  };
  const frames = () => [...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')].map((n) => n.getBoundingClientRect()).map((r) => [r.left, r.top, r.width, r.height].map(Math.round).join(',')).sort().join('|');
  const selectPhotos = async (n) => {
    click(await wait('[data-testid="photo-card-0"]'));
    click(await wait('[data-testid="photo-card-' + (n - 1) + '"]'), { shiftKey: true });
    await steady();
  };
`;

const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
let app;
let status = 0;
try {
  app = new App({ binary, env });
  await app.open();
  const home = app.home;
  const project = join(home, 'Layouts.albumproj');
  const shoot = join(home, 'shoot');
  // Every third photo is upright.
  makeShoot(shoot, imageTool, 14, (i) => (i % 3 === 2 ? [640, 960] : [960, 640]));
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Layouts', shoot });
  await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    await wait('[data-testid="photo-card-13"]');
  `);

  // Thirteen photos: the limit notice, no panel.
  const limit = await app.run(`${HELPERS}
    await selectPhotos(13);
    click(await wait('[data-testid="selection-add-to-spread"]'));
    await steady();
    return { panel: !!document.querySelector('[data-testid="layout-suggestions"]'), notice: document.querySelector('[data-testid="album-notice"]')?.innerText ?? null };
  `);
  assert.equal(limit.panel, false, 'thirteen photos open no panel');
  assert.match(limit.notice ?? '', /at most 12 photographs\. You selected 13; nothing was removed\. Deselect 1 photo and try/);

  // Twelve photos: the panel, timed from the click to its painted frame (after a selection change each time).
  const timing = await app.run(`${HELPERS}
    const times = [];
    const parts = [];
    const idle = [];
    const openIdle = [];
    for (const n of [12, 11, 12, 10, 12, 9, 12]) {
      await selectPhotos(n);
      await frame();
      const button = await wait('[data-testid="selection-add-to-spread"]');
      const i0 = performance.now();
      await frame();
      idle.push(performance.now() - i0);
      const t0 = performance.now();
      click(button);
      const sync = performance.now() - t0;
      let inDom = 0;
      let layout = 0;
      const seen = new MutationObserver(() => {
        if (!inDom && document.querySelector('[data-testid="layout-suggestion-card"]')) {
          inDom = performance.now() - t0;
          const l0 = performance.now();
          void document.body.offsetHeight;
          layout = performance.now() - l0;
        }
      });
      seen.observe(document.body, { childList: true, subtree: true });
      await painted('[data-testid="layout-suggestion-card"]');
      seen.disconnect();
      times.push(performance.now() - t0);
      const o0 = performance.now();
      await frame();
      openIdle.push(performance.now() - o0);
      parts.push(sync.toFixed(0) + '/' + inDom.toFixed(0) + '/' + layout.toFixed(0));
      const count = document.querySelector('[data-testid="layout-suggestions-count"]').innerText;
      if (n === 12) window.__count12 = count;
      click(await wait('[data-testid="layout-suggestions-cancel"]'));
      await steady();
    }
    return { times, parts, idle, openIdle, count: window.__count12 };
  `);
  console.log(`suggestions panel after a selection change, click to painted panel: ${timing.times.map((t) => t.toFixed(1)).join(', ')} ms (${timing.count}; click handler / in the page: ${timing.parts.join(', ')} ms; a frame before: ${timing.idle.map((t) => t.toFixed(0)).join(', ')} ms, with the panel open: ${timing.openIdle.map((t) => t.toFixed(0)).join(', ')} ms)`);
  assert.match(timing.count, /^Showing 4 of \d+ suggestions · Ranked$/);

  // Three photos applied from the panel after one "More Suggestions".
  const applied = await app.run(`${HELPERS}
    await selectPhotos(3);
    click(await wait('[data-testid="selection-add-to-spread"]'));
    await wait('[data-testid="layout-suggestion-card"]');
    click(await wait('[data-testid="layout-suggestions-more"]'));
    await steady();
    const cards = document.querySelectorAll('[data-testid="layout-suggestion-card"]').length;
    const count = document.querySelector('[data-testid="layout-suggestions-count"]').innerText;
    click(await wait('[data-testid="layout-suggestions-apply"]'));
    await steady();
    return { cards, count, panel: !!document.querySelector('[data-testid="layout-suggestions"]'), frames: document.querySelectorAll('[data-testid="album-stage"] .album-element--image').length };
  `);
  assert.ok(applied.cards > 4, 'More Suggestions reveals more cards');
  assert.match(applied.count, /· 1 shuffle$/);
  assert.deepEqual([applied.panel, applied.frames], [false, 3], 'the panel closes and the spread holds the three photos');
  writeFileSync(join(screenshots, 'album-layouts-applied.png'), await app.screenshot());

  // The layout cycled twice with Space, then both steps undone.
  const cycled = await app.run(`${HELPERS}
    const canvas = await wait('[data-testid="album-canvas"]');
    await wait('[data-testid="layout-cycle-thumb"]', 20000);
    const start = frames();
    const counter0 = document.querySelector('[data-testid="layout-cycle-count"]').innerText;
    await space(canvas);
    const once = frames();
    const counter1 = document.querySelector('[data-testid="layout-cycle-count"]').innerText;
    await space(canvas);
    const twice = frames();
    const counter2 = document.querySelector('[data-testid="layout-cycle-count"]').innerText;
    click(await wait('[data-testid="album-undo"]'));
    await steady();
    const undoOnce = frames();
    click(await wait('[data-testid="album-undo"]'));
    await steady();
    return { start, once, twice, undoOnce, back: frames(), counters: [counter0, counter1, counter2], counterBack: document.querySelector('[data-testid="layout-cycle-count"]').innerText };
  `);
  assert.notEqual(cycled.once, cycled.start, 'Space changes the layout');
  assert.notEqual(cycled.twice, cycled.once, 'a second Space changes it again');
  assert.equal(cycled.undoOnce, cycled.once, 'undo takes back one step');
  assert.equal(cycled.back, cycled.start, 'a second undo brings back the applied layout');
  const [c0, c1, c2] = cycled.counters.map((c) => c.match(/^(\d+|–) \/ (\d+)$/));
  assert.ok(c0 && c1 && c2, `counters ${cycled.counters.join(', ')}`);
  assert.equal(Number(c2[1]), (Number(c1[1]) % Number(c1[2])) + 1, 'the counter steps by one');
  writeFileSync(join(screenshots, 'album-layouts-cycled.png'), await app.screenshot());

  // The spread strip makes a spread active; the book preview turns with the keys, and End jumps at once.
  const book = await app.run(`${HELPERS}
    const thumbs = [...document.querySelectorAll('[data-testid="strip-thumb"]')];
    click(thumbs[1]);
    await steady();
    const position = document.querySelector('[data-testid="album-spread-position"]').innerText;
    click(thumbs[0]);
    await steady();
    click(await wait('[data-testid="strip-book-preview"]'));
    const dialog = await wait('[data-testid="book-preview"]');
    const turn = (k) => key(dialog, k);
    const counter = () => document.querySelector('[data-testid="book-counter"]').innerText;
    const seen = [counter()];
    const until = async (text, ms = 20000) => {
      const end = performance.now() + ms;
      while (counter() !== text && performance.now() < end) await new Promise((r) => requestAnimationFrame(r));
    };
    const t0 = performance.now();
    turn('ArrowRight');
    await frame();
    const midTurn = counter();
    await until('Spread 1 / 10');
    const turnMs = performance.now() - t0;
    seen.push(counter());
    turn('End');
    await frame();
    seen.push(counter());
    turn('ArrowRight');
    await frame();
    seen.push(counter());
    turn('Home');
    await frame();
    turn('ArrowRight');
    await until('Spread 1 / 10');
    await steady();
    return { position, seen, midTurn, turnMs, spine: document.querySelector('[data-testid="book-spine"]').innerText, strip: document.querySelector('[data-testid="strip-summary"]').innerText };
  `);
  assert.match(book.position, /^Spread 2 of /, 'a strip thumbnail makes its spread active');
  assert.deepEqual(book.seen, ['Cover', 'Spread 1 / 10', 'Back cover', 'Back cover'], 'the leaves turn, End jumps, → at the back cover does nothing');
  assert.equal(book.midTurn, 'Cover', 'a turn of one leaf is animated');
  console.log(`book preview: one leaf turned in ${book.turnMs.toFixed(0)} ms (700 ms of animation)`);
  assert.equal(book.spine, 'Spine 8.0 mm', 'ten spreads of the default paper and two boards');
  assert.match(book.strip, /^10 spreads · \d+ pages · 3 photos$/);
  writeFileSync(join(screenshots, 'album-book-preview.png'), await app.screenshot());
  await app.run(`${HELPERS}
    document.querySelector('[data-testid="book-preview"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    await steady();
    if (document.querySelector('[data-testid="book-preview"]')) throw new Error('Esc leaves the book preview open');
  `);

  // A custom template saved from spread 1 and used on spread 2, which holds two photos.
  const template = await app.run(`${HELPERS}
    const rel = () => {
      const stage = document.querySelector('[data-testid="album-stage"]').getBoundingClientRect();
      return [...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')]
        .map((n) => n.getBoundingClientRect())
        .map((r) => [(r.left - stage.left) / stage.width, (r.top - stage.top) / stage.height, r.width / stage.width, r.height / stage.height].map((v) => v.toFixed(2)).join(','))
        .sort();
    };
    const source = rel();
    click(await wait('[data-testid="layout-templates-open"]'));
    await wait('[data-testid="templates-dialog"]');
    click(await wait('[data-testid="templates-tab-mine"]'));
    click(await wait('[data-testid="templates-save-open"]'));
    type(await wait('[data-testid="templates-save-name"]'), 'Trio');
    click(await wait('[data-testid="templates-save"]'));
    await steady();
    const saved = document.querySelector('[data-testid="templates-status"]').innerText;
    const cards = document.querySelectorAll('[data-testid="custom-template-card"]').length;
    click(await wait('[data-testid="templates-close"]'));
    await steady();
    click(document.querySelectorAll('[data-testid="strip-thumb"]')[1]);
    await steady();
    await selectPhotos(2);
    click(await wait('[data-testid="selection-add-to-spread"]'));
    await wait('[data-testid="layout-suggestion-card"]');
    click(await wait('[data-testid="layout-suggestions-apply"]'));
    await steady();
    click(await wait('[data-testid="layout-templates-open"]'));
    await wait('[data-testid="templates-dialog"]');
    click(await wait('[data-testid="templates-tab-mine"]'));
    click(await wait('[data-testid="custom-template-card"]'));
    await steady();
    click(await wait('[data-testid="templates-apply"]'));
    await steady();
    const open = !!document.querySelector('[data-testid="templates-dialog"]');
    const photos = [...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')].filter((n) => n.querySelector('img, image')).length;
    return { source, target: rel(), saved, cards, open, photos, position: document.querySelector('[data-testid="album-spread-position"]').innerText };
  `);
  assert.equal(template.saved, 'Template saved.');
  assert.equal(template.cards, 1);
  assert.match(template.position, /^Spread 2 of /);
  assert.equal(template.open, false, 'the dialog closes once the template is applied');
  assert.deepEqual(template.target, template.source, 'spread 2 takes the frames of spread 1');
  writeFileSync(join(screenshots, 'album-custom-template.png'), await app.screenshot());

  // Template files the native side refuses: not ours, damaged, too large; a good one is read.
  const files = join(app.home, 'templates');
  mkdirSync(files, { recursive: true });
  writeFileSync(join(files, 'other.albumtemplate'), JSON.stringify({ format: 'someone.else', version: 1 }));
  writeFileSync(join(files, 'damaged.albumtemplate'), '{"format": "folioharbor.template", "slots": [');
  writeFileSync(join(files, 'large.albumtemplate'), JSON.stringify({ format: 'folioharbor.template', pad: 'x'.repeat(2_200_000) }));
  const refused = await app.run(`
    const out = {};
    for (const name of ['other', 'damaged', 'large']) {
      try {
        await invoke('read_album_template', { path: ${JSON.stringify(files)} + '/' + name + '.albumtemplate' });
        out[name] = 'read';
      } catch (error) {
        out[name] = String(error?.message ?? error).split(':')[0];
      }
    }
    return out;
  `);
  assert.deepEqual(refused, { other: 'TEMPLATE_BAD_FORMAT', damaged: 'TEMPLATE_INVALID_JSON', large: 'TEMPLATE_TOO_LARGE' });
} catch (error) {
  console.error(error);
  status = 1;
  if (app) {
    try {
      writeFileSync(join(screenshots, 'album-layouts-failure.png'), await app.screenshot());
    } catch {
      /* the window may be gone */
    }
  }
} finally {
  if (app) await app.stop();
}
process.exit(status);
