// The album editor in the real application: a project with three spreads is written, opened
// from the home page, a frame is selected and dragged, undone and redone, and the album the
// native side saves is read back. Also measures the frame time of a drag on a 30-element
// spread. Runs under an Xvfb: node album_editor_e2e.mjs BINARY OUT_DIR.
// Screenshots go to OUT_DIR/screenshots. Exit 0 = passed, 1 = failed.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, buildDir] = process.argv.slice(2);
const outDir = join(buildDir, 'screenshots');
mkdirSync(outDir, { recursive: true });

// Writes the project: three spreads, three frames and a title on the first, 30 frames on the second.
const WRITE_PROJECT = `
  const [path] = arguments;
  const settings = { name: 'Ana & Luis', unit: 'mm', pageCount: 6, orientation: 'square', pageDimensions: { widthMm: 300, heightMm: 300 },
    bleed: { topMm: 3, bottomMm: 3, outerMm: 3 }, safeArea: { topMm: 12, bottomMm: 12, outerMm: 12 }, gutter: { widthMm: 10 },
    backgroundColor: '#FFFFFF', print: { labSelection: null } };
  const album = await invoke('create_album', { settings });
  const frame = (id, xMm, yMm, widthMm, heightMm, zIndex) => ({ kind: 'image', id, xMm, yMm, widthMm, heightMm, rotationDeg: 0, zIndex,
    locked: false, opacity: 1, photoId: null, crop: { x: 0, y: 0, width: 1, height: 1 }, fitMode: 'fill', sourceWidthPx: 0, sourceHeightPx: 0 });
  album.spreads[0].elements = [frame('hero', 20, 20, 260, 260, 0), frame('right_top', 320, 20, 260, 125, 1), frame('right_bottom', 320, 155, 260, 125, 2),
    { kind: 'text', id: 'title', xMm: 340, yMm: 240, widthMm: 200, heightMm: 30, rotationDeg: 0, zIndex: 3, locked: false, opacity: 1,
      content: 'Ana & Luis', style: { fontFamilyId: 'inter', fontSizePt: 18, lineHeight: 1.2, letterSpacingEm: 0, align: 'left', colorHex: '#2B2A28' } }];
  album.spreads[1].elements = Array.from({ length: 30 }, (_, i) => frame('grid_' + i, 10 + (i % 6) * 98, 10 + Math.floor(i / 6) * 57, 90, 50, i));
  const generation = await invoke('save_project_as', { path, album });
  await invoke('add_recent_project', { path, title: 'Ana & Luis', spreadCount: 3 });
  return generation;`;

const elementOf = (id) => `document.querySelector('[data-element-id="${id}"]')`;

// Drags an element by dx screen pixels in steps, each step on its own animation frame; returns the frame intervals.
const DRAG = `
  const [id, dx, steps] = arguments;
  const node = document.querySelector('[data-element-id="' + id + '"]');
  const canvas = document.querySelector('[data-testid="album-canvas"]');
  const box = node.getBoundingClientRect();
  const x0 = box.left + box.width / 2, y0 = box.top + box.height / 2;
  const fire = (target, type, x) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y0, button: 0, pointerId: 1, altKey: true }));
  // The page's own frame cadence with nothing to do, for comparison.
  const idle = [];
  await new Promise((done) => {
    const tick = (t) => { idle.push(t); if (idle.length > 30) return done(); requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  const idleGaps = idle.slice(1).map((t, k) => t - idle[k]).sort((a, b) => a - b);
  fire(node, 'pointerdown', x0);
  const times = [];
  const work = [];
  await new Promise((done) => {
    let i = 0;
    const step = (t) => {
      times.push(t);
      if (i >= steps) return done();
      i++;
      const started = performance.now();
      fire(canvas, 'pointermove', x0 + (dx * i) / steps);
      // Forces style and layout, so the time includes the page's work for the move.
      node.isConnected && document.querySelector('[data-element-id="' + id + '"]').getBoundingClientRect();
      work.push(performance.now() - started);
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  fire(canvas, 'pointerup', x0 + dx);
  const gaps = times.slice(1).map((t, k) => t - times[k]);
  gaps.sort((a, b) => a - b);
  work.sort((a, b) => a - b);
  const at = (list, q) => Math.round(list[Math.floor((list.length - 1) * q)] * 10) / 10;
  return { frames: gaps.length, medianFrameMs: at(gaps, 0.5), p95FrameMs: at(gaps, 0.95), idleMedianFrameMs: at(idleGaps, 0.5),
    medianMoveWorkMs: at(work, 0.5), p95MoveWorkMs: at(work, 0.95) };`;

const app = await new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } }).start();
let status = 0;
try {
  await app.waitForMainWindow();
  const path = join(app.home, 'Ana and Luis.albumproj');
  const generation = await app.run(WRITE_PROJECT, [path]);
  console.log(`project written, generation ${generation}`);
  // The home page lists recent projects when it opens; a reload shows the new one.
  await app.run('window.__e2eOldPage = true; location.reload(); return true;').catch(() => undefined);
  await app.waitFor("return !window.__e2eOldPage && document.readyState === 'complete';", 20000, 'the reloaded page');
  await app.waitFor(`return !!document.querySelector('[data-testid="home-album-open-0"]');`, 20000, 'the recent project row');
  await app.run(`document.querySelector('[data-testid="home-album-open-0"]').click(); return true;`);
  await app.waitFor(`return !!${elementOf('hero')} && !document.querySelector('[data-testid="welcome-hub"]');`, 20000, 'the opened spread');
  const shown = await app.run(`return { position: document.querySelector('[data-testid="album-spread-position"]').textContent,
    elements: [...document.querySelectorAll('[data-element-id]')].map((n) => n.dataset.elementId), zoom: document.querySelector('[data-testid="album-zoom"]').textContent };`);
  console.log('shown', JSON.stringify(shown));
  assert.equal(shown.position, 'Spread 1 of 3');
  assert.deepEqual(shown.elements, ['hero', 'right_top', 'right_bottom', 'title']);
  writeFileSync(join(outDir, 'album-studio-opened.png'), await app.screenshot());

  // The notice log, a part of its own, opens from the top bar's More menu and closes again.
  const log = await app.run(`${PAGE_HELPERS}
    press(await wait('[data-testid="topbar-more"]'));
    press(await wait('[data-testid="topbar-more-notices"]'));
    const dialog = await wait('[data-testid="notices-dialog"]');
    const title = dialog.querySelector('h2')?.textContent ?? dialog.getAttribute('aria-label') ?? dialog.textContent;
    press(await wait('[data-testid="notice-log-close"]'));
    await gone('[data-testid="notices-dialog"]');
    return { title };`);
  console.log(`notice log: ${JSON.stringify(log)}`);
  assert.match(log.title, /Notice/i, 'the notice log opened with its title');

  const left = () => app.run(`return parseFloat(${elementOf('right_top')}.style.left);`);
  const before = await left();
  const drag = await app.run(DRAG, ['right_top', -120, 20]);
  await app.steady('the dragged frame');
  const after = await left();
  console.log(`dragged right_top: ${before.toFixed(1)} px -> ${after.toFixed(1)} px; frames ${JSON.stringify(drag)}`);
  assert.ok(after < before - 100, 'the frame moved left');
  writeFileSync(join(outDir, 'album-studio-dragged.png'), await app.screenshot());

  await app.run(`document.querySelector('[data-testid="album-undo"]').click(); return true;`);
  await app.steady('the undo');
  assert.equal(await left(), before, 'undo puts the frame back');
  await app.run(`document.querySelector('[data-testid="album-redo"]').click(); return true;`);
  await app.steady('the redo');
  assert.equal(await left(), after, 'redo moves it again');

  // Save through the menu command, then read what the native side stored.
  await app.run(`window.__corvane.emit('menu-command', 'file.save'); return true;`);
  await app.waitFor(`return document.title && !document.title.startsWith('•');`, 20000, 'the save').catch(() => undefined);
  await app.steady('the save');
  const saved = await app.run(`const [path] = arguments; const album = await invoke('open_project', { path });
    return album.spreads[0].elements.map((e) => [e.id, e.xMm]);`, [path]);
  console.log('saved', JSON.stringify(saved));
  const moved = saved.find(([id]) => id === 'right_top');
  assert.ok(moved && moved[1] < 320 - 30, `the saved frame moved (xMm ${moved && moved[1]})`);

  // Frame time of a drag on the 30-element spread.
  await app.run(`document.querySelector('[aria-label="Next Spread"]').click(); return true;`);
  await app.waitFor(`return !!${elementOf('grid_14')};`, 20000, 'the 30-element spread');
  const heavy = await app.run(DRAG, ['grid_14', 200, 120]);
  console.log(`drag on 30 elements: ${JSON.stringify(heavy)} (ms between animation frames)`);
  writeFileSync(join(outDir, 'album-studio-30-elements.png'), await app.screenshot());
} catch (error) {
  console.error(error);
  status = 1;
  try {
    writeFileSync(join(outDir, 'album-studio-failure.png'), await app.screenshot());
  } catch {
    // no window left
  }
} finally {
  await app.stop();
}
process.exit(status);
