// The album and cover dialogs in the real application: node album_cover_e2e.mjs BINARY OUT_DIR.
// Runs under an Xvfb. A size saved in the new-album dialog makes an album of that size; an
// album made from a lab product chosen in the lab catalog gets a wrap cover whose spine widens with the page count; a
// family album is saved at another size and opened from the notice's link; the open album is
// resized in place after a snapshot. Saves a screenshot of the cover editor.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS as HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });


const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
let status = 0;
try {
  await app.open();

  // A size saved in the dialog becomes a tile, is kept by the native side, and makes the album.
  const sized = await app.run(`${HELPERS}
    press(await wait('[data-testid="welcome-new-album"]'));
    await wait('[data-testid="new-album-dialog"]');
    press(await wait('[data-testid="new-album-size-custom"]'));
    type(await wait('[data-testid="single-page-width-input"]'), '250');
    type(await wait('[data-testid="single-page-height-input"]'), '250');
    press(await wait('[data-testid="new-album-preset-save"]'));
    type(await wait('[data-testid="new-album-preset-name"]'), 'Square 25');
    press(await wait('[data-testid="new-album-preset-confirm"]'));
    const tile = await wait('[data-testid^="new-album-size-user:"]');
    const tileText = tile.textContent;
    const checked = tile.getAttribute('aria-checked');
    type(await wait('[data-testid="album-name-input"]'), 'Square Story');
    const autoFlow = await wait('[data-testid="new-album-open-autoflow"]');
    if (autoFlow.checked) autoFlow.click();
    press(await wait('[data-testid="new-album-create"]'));
    await gone('[data-testid="new-album-dialog"]');
    await gone('[data-testid="welcome-hub"]');
    await steady();
    const stored = await invoke('list_album_presets');
    await menu('project-resize-album');
    const current = (await wait('[data-testid="resize-current"]')).textContent;
    press(await wait('[data-testid="resize-cancel-button"]'));
    await gone('[data-testid="resize-album-dialog"]');
    return { tileText, checked, stored: stored.map((p) => [p.name, p.pageWidthMm, p.pageHeightMm]), current, title: textOf('[data-testid="project-title"]') };
  `);
  console.log(`saved size: ${JSON.stringify(sized)}`);
  assert.match(sized.tileText, /Square 25/, 'the saved size is a tile');
  assert.equal(sized.checked, 'true', 'and is selected');
  assert.deepEqual(sized.stored, [['Square 25', 250, 250]], 'the native side keeps the saved size');
  assert.match(sized.current, /250 × 250/, 'the album has the saved size');

  // An album from the lab product: its wrap cover takes the lab's spine, which widens with the pages.
  const cover = await app.run(`${HELPERS}
    await menu('project-new');
    await wait('[data-testid="new-album-dialog"]');
    const lab = await wait('[data-testid="new-album-lab"]');
    const end = Date.now() + 10000;
    while (lab.options.length < 2 && Date.now() < end) await sleep(50);
    // The product is chosen in the lab catalog, which hands it to the form.
    press(await wait('[data-testid="new-album-lab-catalog"]'));
    const catalogSummary = (await wait('[data-testid="lab-summary"]', 20000)).querySelector('h4').textContent;
    press(await wait('[data-testid="lab-apply"]'));
    await gone('[data-testid="lab-catalog-dialog"]');
    const picked = Date.now() + 10000;
    while (lab.value === '' && Date.now() < picked) await sleep(50);
    const labName = lab.options[lab.selectedIndex].textContent;

    type(await wait('[data-testid="album-name-input"]'), 'Anna & Ben');
    press(await wait('[data-testid="new-album-create"]'));
    await gone('[data-testid="new-album-dialog"]');
    await steady();
    press(await wait('[data-testid="album-go-cover"]'));
    press(await wait('[data-testid="cover-create-wrap"]'));
    await wait('[data-testid="cover-spine-value"]');
    await steady();
    const before = textOf('[data-testid="cover-spine-value"]');
    const mode = document.querySelector('[data-testid="cover-spine-auto"]')?.getAttribute('aria-pressed');
    press(await wait('[data-testid="album-add-spread"]'));
    press(await wait('[data-testid="album-add-spread"]'));
    await steady();
    press(await wait('[data-testid="album-go-cover"]'));
    await steady();
    const after = textOf('[data-testid="cover-spine-value"]');
    const readout = textOf('[data-testid="cover-spine-readout"]');
    const titles = [...document.querySelectorAll('[data-testid="album-stage"] [data-element-id]')].map((n) => n.getAttribute('data-element-id'));
    return { labName, catalogSummary, before, after, mode, readout, titles, position: textOf('[data-testid="album-spread-position"]') };
  `);
  console.log(`cover: ${JSON.stringify(cover)}`);
  assert.match(cover.labName, /Layflat 30×30 cm/, 'the catalog’s product is the dialog’s lab product');
  assert.ok(cover.catalogSummary.includes('Layflat 30×30 cm'), 'the catalog opened on the first built-in product');
  assert.equal(cover.mode, 'true', 'the lab gives the cover an automatic spine');
  assert.equal(cover.before, '8 mm', 'the lab table gives 8 mm at 20 pages');
  assert.equal(cover.after, '8.8 mm', 'and 8.8 mm at 24 pages');
  assert.ok(cover.titles.includes('cover_spine_title'), 'the spine carries the title');
  assert.equal(cover.position, 'Cover · Wrap · spine 8.8 mm', 'the bar names the cover, its mode and spine');
  writeFileSync(join(screenshots, 'album-cover-editor.png'), await app.screenshot());

  // A family album saved at another size, opened from the notice's link; then the open album
  // is resized in place after a snapshot of its saved project.
  const parentPath = join(app.home, 'Anna Parent.albumproj');
  const parent = await app.run(`${HELPERS}
    await menu('project-create-parent-album');
    const dialog = await wait('[data-testid="resize-album-dialog"]');
    const mode = dialog.closest('[data-mode]')?.getAttribute('data-mode') ?? dialog.getAttribute('data-mode');
    press(await wait('[data-testid="preset-size-200x200"]'));
    type(await wait('[data-testid="resize-parent-path"]'), ${JSON.stringify(parentPath.replace(/\.albumproj$/, ''))});
    await confirmed('[data-testid="resize-confirm-button"]', '[data-testid="resize-album-dialog"]');
    const saved = await invoke('open_project', { path: ${JSON.stringify(parentPath)} });
    press(await wait('[data-testid="album-open-parent"]'));
    press(await wait('[data-testid="save-prompt-discard"]'));
    const end = Date.now() + 10000;
    while (document.querySelector('[data-testid="project-title"]')?.textContent !== 'Anna Parent' && Date.now() < end) await sleep(50);
    const title = textOf('[data-testid="project-title"]');
    await menu('project-resize-album');
    const note = (await wait('[data-testid="resize-snapshot-note"]')).textContent;
    press(await wait('[data-testid="preset-size-150x150"]'));
    const checked = Date.now() + 10000;
    while (/Checking/.test(textOf('[data-testid="resize-low-dpi"]') ?? 'Checking') && Date.now() < checked) await sleep(50);
    const lowDpi = textOf('[data-testid="resize-low-dpi"]');
    await confirmed('[data-testid="resize-confirm-button"]', '[data-testid="resize-album-dialog"]');
    const snapshots = await invoke('list_snapshots', { path: ${JSON.stringify(parentPath)} });
    await menu('project-resize-album');
    const current = (await wait('[data-testid="resize-current"]')).textContent;
    press(await wait('[data-testid="resize-cancel-button"]'));
    return {
      mode,
      saved: { name: saved.settings.name, page: saved.settings.pageDimensions, id: saved.id, spine: saved.cover?.spineWidthMm, spreads: saved.spreads.length },
      title,
      note,
      snapshots: snapshots.map((s) => s.label),
      current,
      lowDpi,
    };
  `);
  console.log(`family album: ${JSON.stringify(parent)}`);
  assert.equal(parent.saved.name, 'Anna Parent', 'the family album is named after its file');
  assert.deepEqual(parent.saved.page, { widthMm: 200, heightMm: 200 }, 'at the chosen size');
  assert.match(parent.saved.id, /^album_parent_/, 'with an id of its own');
  assert.equal(parent.saved.spine, 8.8, 'its cover keeps the lab spine of its page count');
  assert.equal(parent.title, 'Anna Parent', 'the link opens the family album');
  assert.match(parent.note, /snapshot/i, 'a saved project is resized after a snapshot');
  assert.ok(parent.snapshots.some((l) => /resiz/i.test(l)), 'and the snapshot exists');
  assert.match(parent.current, /150 × 150/, 'the open album has its new size');
  assert.match(parent.lowDpi ?? '', /resolution/, 'the dialog checked the photos’ resolution at the new size');
  writeFileSync(join(screenshots, 'album-cover-parent.png'), await app.screenshot());
} catch (error) {
  console.error(String(error && error.stack ? error.stack : error));
  status = 1;
} finally {
  await app.stop();
}
process.exit(status);
