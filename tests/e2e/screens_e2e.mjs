// The main screens read at a glance, in the real application at 1280 x 800:
//   node screens_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR   (under an Xvfb)
// The home page, the culling grid and loupe with the inspector, the output panel, the selection
// form, the galleries, the settings, an album (with a chapter and its photos in the library), its
// print export window and its client notes are shown in all six languages, each in the dark and
// the light theme. On every screen: no class of the markup lacks a style rule, axe-core finds no
// colour contrast or label violation, and in the longest language (French) no button or tab text
// is cut without its whole text as a tooltip. On the album, export and culling screens, in every
// language: no button or tab text is cut at all, no control lies outside the window or its
// toolbar, no size such as "5400 × 3600" breaks across lines, nothing scrolls sideways; every
// control of the canvas bar is in the bar or its overflow menu. The home page's row of a one-frame shoot reads its counts in the
// language's own forms. Screenshots of each screen and language go to OUT_DIR/screenshots.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, hasProgram } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, STUDIO_HELPERS } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { startWithHome, stopKeepingHome } from './project_start.mjs';
import { axeViolations, brokenSizes, clippedWithoutTooltip, controlsOutsideColumns, controlsOutsideWindow, showTheme, sidewaysScrolling, unstyledClasses } from './screen_checks.mjs';

const [binary, imageTool, outDir] = process.argv.slice(2);
if (!hasProgram('WebKitWebDriver')) process.exit(77);
const screenshots = join(outDir, 'screenshots', 'screens');
mkdirSync(screenshots, { recursive: true });
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };
const HELPERS = `${PAGE_HELPERS}${STUDIO_HELPERS}`;
const LONGEST = 'fr';
const LANGUAGES = ['en', 'de', LONGEST, 'ru', 'es', 'tr'];
// The screens read whole in every language: nothing cut, nothing out of reach.
const WHOLE = (screen) => screen === 'album' || screen === 'export' || screen.startsWith('culling-');
// The home page's row of a shoot with one frame, none of it reviewed.
const ONE_FRAME_ROW = { en: '1 frame · 0 reviewed', de: '1 Bild · 0 gesichtet', fr: '1 vue · 0 examinée' };

const replySource = readFileSync(new URL('../../resources/client_packages/reply_message.js', import.meta.url), 'utf8');
const Reply = new Function(`${replySource.replace(/^export .*$/gm, '')}; return CorvaneReply;`)();

function storePreferences(home, language) {
  const config = join(home, '.config', 'com.corvane.mac');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'preferences.json'), JSON.stringify({ schemaVersion: 1, general: { language, theme: 'dark' } }));
}

const failures = [];

/** Starts the program on `home` in a 1280 x 800 window. */
async function startAt1280(options) {
  const started = await startWithHome(options);
  await started.command('POST', '/window/rect', { width: 1280, height: 800 });
  return started;
}

/** Runs the checks on the screen as it is now, in both themes, and saves its screenshots. */
async function check(app, language, screen) {
  for (const theme of ['dark', 'light']) {
    await showTheme(app, theme);
    const unstyled = await unstyledClasses(app);
    for (const [name, where] of Object.entries(unstyled)) failures.push(`${language} ${screen}: class "${name}" (${where}) has no style rule`);
    for (const line of await axeViolations(app)) failures.push(`${language} ${theme} ${screen}: ${line}`);
    if (language === 'en' || language === 'de' || theme === 'dark') writeFileSync(join(screenshots, `${screen}-${language}-${theme}.png`), await app.screenshot());
  }
  await showTheme(app, 'dark');
  const whole = WHOLE(screen);
  if (language === LONGEST || whole) {
    const clipped = await clippedWithoutTooltip(app, ['body'], { byAncestors: whole });
    console.log(`${language} ${screen}: ${clipped.cut} button or tab texts cut, ${clipped.bad.length} of them without a tooltip${clipped.cut ? ` (${clipped.names.join(', ')})` : ''}`);
    if (whole) for (const name of clipped.names) failures.push(`${language} ${screen}: cut: ${name}`);
    else for (const line of clipped.bad) failures.push(`${language} ${screen}: cut without a tooltip: ${line}`);
  }
  if (whole) {
    for (const line of await controlsOutsideWindow(app, ['body'])) failures.push(`${language} ${screen}: out of reach: ${line}`);
    for (const line of await brokenSizes(app, ['body'])) failures.push(`${language} ${screen}: ${line}`);
    const boxes = screen === 'export' ? ['[data-testid="export-window"]'] : [];
    if (screen === 'export')
      for (const line of await controlsOutsideColumns(app, ['.export-window__jobs', '.export-window__panel', '.export-window__side']))
        failures.push(`${language} ${screen}: over its neighbour: ${line}`);
    for (const line of await sidewaysScrolling(app, boxes)) failures.push(`${language} ${screen}: scrolls sideways: ${line}`);
  }
}

let app;
try {
  app = new App({ binary, env });
  await app.open();
  const shoot = join(app.home, 'Wedding');
  // The first frame, the one the loupe opens on, has a camera's full size.
  makeShoot(shoot, imageTool, 8, (i) => (i === 1 ? [5400, 3600] : i % 3 === 0 ? [800, 1200] : [1800, 1200]));
  const single = join(app.home, 'Portrait');
  makeShoot(single, imageTool, 1, () => [1800, 1200]);
  const project = join(app.home, 'Anna and Tom.albumproj');
  // An album with a chapter, so the library offers "This Chapter".
  await app.run(`
    const album = await invoke('get_default_album');
    album.settings.name = 'Anna and Tom';
    album.chapters = [{ id: 'chapter_1', title: 'Ceremony', firstSpreadId: album.spreads[0].id }];
    await invoke('save_project_as', { path: ${JSON.stringify(project)}, album });
  `);
  for (const folder of [single, shoot]) await app.run(`await invoke('cull_open_folder', { folder: ${JSON.stringify(folder)} }); await invoke('cull_close');`);
  let home = await stopKeepingHome(app);

  for (const language of LANGUAGES) {
    storePreferences(home, language);
    app = await startAt1280({ binary, env, home });
    await app.run(`${HELPERS} await wait('[data-testid="welcome-hub"]', 20000); await steady();`);
    const singleRow = await app.run(`${HELPERS}
      const row = () => [...document.querySelectorAll('[data-testid^="home-cull-row-"]')].find((r) => r.querySelector('strong')?.textContent === 'Portrait');
      await until(row, 'the one-frame shoot', 10000);
      return row().querySelector('.recent-row__text span').textContent;`);
    if (ONE_FRAME_ROW[language]) assert.equal(singleRow, ONE_FRAME_ROW[language], `the one-frame shoot's row in ${language}`);
    await check(app, language, 'home');

    await app.run(`${HELPERS} press(await wait('[data-testid="home-cull-open-0"]', 20000));`);
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="culling-workspace"]'));`, 20000, 'the culling workspace');
    await app.waitFor(`return !document.querySelector('[data-testid="cull-progress"]');`, 120000, 'the end of measuring');
    await app.run(`${HELPERS} keyDown('g'); await wait('[data-testid="cull-cell"]'); await steady();`);
    await check(app, language, 'culling-grid');
    await app.run(`${HELPERS} keyDown('e'); await wait('[data-testid="cull-inspector"]'); await steady();`);
    const fileLine = await app.run(`${HELPERS} await until(() => /\\s×\\s/.test(text('[data-testid="cull-file-line"]')), 'the frame size', 10000); return text('[data-testid="cull-file-line"]');`);
    assert.match(fileLine, /5400\s×\s3600/, `the inspector gives the frame's own size (${fileLine})`);
    await check(app, language, 'culling-loupe');

    await app.run(`${HELPERS} keyDown('p'); await steady(); press(await wait('[data-testid="cull-output-button"]:not([disabled])', 10000)); await wait('[data-testid="cull-output-panel"]'); await steady();`);
    await check(app, language, 'output-panel');
    await app.run(`${HELPERS} press(await wait('[data-testid="cull-export-tab-selection"]')); await wait('[data-testid="selection-form"]'); await steady();`);
    await check(app, language, 'selection-form');
    await app.run(`${HELPERS} press(await wait('[data-testid="cull-export-close"]')); await gone('[data-testid="cull-export-window"]');`);

    await app.run(`${HELPERS} window.__corvane.emit('menu-command', 'view.studio.galleries'); await wait('[data-testid="galleries-panel"], [data-testid="galleries-signed-out"]', 20000); await steady();`);
    await check(app, language, 'galleries');
    await app.run(`${HELPERS} keyDown('Escape'); await steady();`);
    await app.run(`${HELPERS} window.__corvane.emit('menu-command', 'app.preferences'); await wait('[data-testid="settings-dialog"]'); await steady();`);
    await check(app, language, 'settings');
    home = await stopKeepingHome(app);

    // The project with the shoot's photos in its library.
    app = await startAt1280({ binary, env, home, args: [project, shoot] });
    await app.waitFor(`return Boolean(document.querySelector('[data-testid="album-studio"]'));`, 20000, 'the album studio');
    await app.run(`${HELPERS}
      await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '8', 'the photos in the library', 30000);
      await wait('[data-testid="library-scope-chapter"]', 10000);
      await steady();`);
    await check(app, language, 'album');
    // Every control of the canvas bar is reached: in the bar, or in its overflow menu.
    const reached = await app.run(`${HELPERS}
      const bar = await wait('.album-bar');
      const inBar = (id) => Boolean(bar.querySelector('[data-testid="' + id + '"]'));
      const more = bar.querySelector('[data-testid="album-bar-more"]');
      let folded = [];
      if (more) {
        press(more);
        const list = await wait('[data-testid="album-bar-more-menu"]');
        folded = [...list.querySelectorAll('[data-testid]')].map((n) => n.dataset.testid);
      }
      const pairs = { 'album-zoom-in': 'overflow-zoom-in', 'album-zoom-out': 'overflow-zoom-out', 'album-fit': 'overflow-fit',
        'proof-status-pill': 'overflow-proof-status', 'proof-view-menu': 'overflow-soft-proof', 'reply-paste-open': 'overflow-reply-paste',
        'reply-file-import': 'overflow-reply-import', 'album-undo': 'overflow-undo', 'album-redo': 'overflow-redo' };
      const missing = Object.entries(pairs).filter(([own, item]) => !inBar(own) && !folded.includes(item)).map(([own]) => own);
      // Zoom In, wherever it is, zooms the canvas in; the menu is closed first when it is in the bar.
      const ownZoomIn = bar.querySelector('[data-testid="album-zoom-in"]');
      const menuOpen = () => document.querySelector('[data-testid="album-bar-more-menu"]');
      if (ownZoomIn && menuOpen()) {
        menuOpen().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
        await gone('[data-testid="album-bar-more-menu"]', 5000);
      }
      const zoomIn = ownZoomIn || document.querySelector('[data-testid="overflow-zoom-in"]');
      if (!zoomIn) return { missing, folded: Number(bar.dataset.folded), zoomed: false };
      const stage = () => document.querySelector('[data-testid="album-stage"]').getBoundingClientRect().width;
      const before = stage();
      press(zoomIn);
      await until(() => stage() > before + 1, 'the canvas zoomed in', 5000);
      await gone('[data-testid="album-bar-more-menu"]', 5000);
      return { missing, folded: Number(bar.dataset.folded), zoomed: true };`);
    console.log(`${language} album bar: ${reached.folded} parts folded into its overflow menu`);
    if (reached.missing.length > 0) failures.push(`${language} album: not reachable from the bar: ${reached.missing.join(', ')}`);
    if (!reached.zoomed) failures.push(`${language} album: no Zoom In in the bar or its overflow menu`);
    // File › Export…: the print window over the album.
    await app.run(`${HELPERS}
      for (let i = 0; i < 20 && !document.querySelector('[data-testid="export-window"]'); i++) {
        window.__corvane.emit('menu-command', 'file.export');
        await sleep(500);
      }
      await wait('[data-testid="export-window"]', 10000);
      await steady();`);
    await check(app, language, 'export');
    await app.run(`${HELPERS} press(await wait('[data-testid="export-cancel"]')); await gone('[data-testid="export-window"]');`);
    const label = await app.run(`
      const album = await invoke('open_project', { path: ${JSON.stringify(project)} });
      const summary = await invoke('export_proof_package', { album, path: ${JSON.stringify(join(home, `proof-${language}.html`))}, options: { title: 'Anna and Tom', longEdgePx: 800 }, progress: '__CHANNEL__:1', projectPath: ${JSON.stringify(project)} });
      return summary.replyLabel;`);
    const [reply] = Reply.compose({
      kind: 'A',
      code: String(label).split('-')[1],
      heading: 'album reply',
      title: 'Anna and Tom',
      summary: ['1 spread with changes'],
      lines: Reply.albumLines({ approved: [], changes: [1], notes: [{ spread: 1, photo: null, replace: false, text: 'A warmer colour, please' }] }),
    });
    await app.run(`${HELPERS}
      paste(${JSON.stringify(reply)});
      await wait('[data-testid="album-reply-notice"]', 15000);
      press(await wait('[data-testid="album-reply-show"]'));
      await wait('[data-testid="client-notes-panel"]', 10000);
      await steady();`);
    await check(app, language, 'notes-card');
    home = await stopKeepingHome(app);
  }
  app = null;
  rmSync(home, { recursive: true, force: true });
  if (failures.length > 0) console.log(failures.join('\n'));
  assert.equal(failures.length, 0, `${failures.length} findings on the screens (listed above)`);
  console.log('screens: no unstyled class, no contrast or label violation, no cut text without a tooltip');
} catch (e) {
  if (app) writeFileSync(join(screenshots, 'failure.png'), await app.screenshot().catch(() => Buffer.alloc(0)));
  console.error(e && e.stack ? e.stack : e);
  process.exitCode = 1;
} finally {
  if (app) await app.stop();
}
