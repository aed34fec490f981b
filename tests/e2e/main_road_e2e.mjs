// The whole road from a shoot to the print files in the real application:
//   node main_road_e2e.mjs BINARY CORVANE_IMAGE OUT_DIR [road|errors]   (under an Xvfb)
// "road" (the default): a project and a folder of 40 generated photos are opened together; the
// auto-flow wizard lays the photos out; a text is added; the export window's preflight panel is
// opened and its warnings acknowledged; the lab catalog is opened from the window; one spread
// is soft-proofed; the album is exported as a print PDF and as JPEG spreads at 150 DPI in one
// run. Then, outside the application: `qpdf --check`, the PDF's page count and page boxes, its
// embedded fonts (`pdffonts`), and each JPEG decoded (`djpeg`) at the album's pixel size.
// Prints each step's time; screenshots of the preflight panel, the lab catalog, the proof view
// and the export window go to OUT_DIR/screenshots. "errors": the export's refusals (see
// badInput). Exit 0 = passed, 1 = failed, 77 = skipped (a checking tool is missing).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS, UNTIL_VALUE } from '../../tools/e2e/page-helpers.mjs';
import { makeShoot } from './generated_photos.mjs';
import { reopenWithProjectAndShoot } from './project_start.mjs';

const [binary, imageTool, outDir, scenario = 'road'] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });
const PHOTOS = 40;
const DPI = 150;
const env = { FOLIOHARBOR_SKIP_SPLASH: '1' };

for (const tool of ['qpdf', 'pdfinfo', 'pdffonts', 'djpeg']) {
  if (spawnSync(tool, ['--version'], { stdio: 'ignore' }).error) {
    console.log(`skipped: ${tool} is not installed`);
    process.exit(77);
  }
}

// The shared page helpers and wait, and this scenario's own: the export window, its preflight
// panel and the auto-flow wizard.
const HELPERS = `${PAGE_HELPERS}${UNTIL_VALUE}
  // The auto-flow wizard: all photos, automatic spreads; a fit notice is answered with its choice.
  const flowWithWizard = async () => {
    press(await wait('[data-testid="album-auto-flow"]:not([disabled])'));
    await wait('[data-testid="autoflow-dialog"]');
    // The wizard analyses the photos that have no analysis yet before it previews: on a busy
    // machine that takes a while.
    await wait('[data-testid="autoflow-preview"]', 180000);
    await steady();
    const notice = document.querySelector('[data-testid="autoflow-tight-add"], [data-testid="autoflow-overflow-raise"]');
    if (notice) notice.click();
    const build = await until(() => {
      const b = document.querySelector('[data-testid="autoflow-build"]');
      return b && !b.disabled ? b : null;
    }, 'the build button', 30000);
    build.click();
    await until(() => !document.querySelector('[data-testid="autoflow-dialog"]'), 'the wizard closed', 30000);
  };
  const openExport = async () => {
    window.__corvane.emit('menu-command', 'file.export');
    return wait('[data-testid="export-window"]');
  };
  const continueAnyway = async () => {
    const panel = await wait('[data-testid="preflight-panel"]');
    await until(() => panel.querySelector('[data-testid="preflight-summary"], [data-testid="preflight-clean"], [data-testid="preflight-error"]'), 'the preflight result', 30000);
    if (panel.querySelector('[data-testid="preflight-error"]')) throw new Error('preflight failed: ' + panel.textContent);
    const button = panel.querySelector('[data-testid="preflight-continue"]');
    if (button) button.click();
    await steady();
    return { summary: panel.querySelector('[data-testid="preflight-summary"]')?.textContent ?? null, acknowledged: button !== null };
  };
`;

const timings = [];
async function step(name, body) {
  const t0 = Date.now();
  const value = await body();
  const ms = Date.now() - t0;
  timings.push([name, ms]);
  console.log(`step: ${name}: ${ms} ms`);
  return value;
}

const run = (cmd, args) => {
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  return { status: r.status, out: `${r.stdout ?? ''}${r.stderr ?? ''}` };
};

let app;
const started = Date.now();

/** A saved project and a folder of generated photos, opened together as from the file manager. */
async function openProjectWithPhotos(count) {
  app = new App({ binary, env });
  await app.open();
  const project = join(app.home, 'Main Road.albumproj');
  const shoot = join(app.home, 'shoot');
  makeShoot(shoot, imageTool, count, (i) => (i % 4 === 0 ? [48, 72] : [72, 48]));
  app = await reopenWithProjectAndShoot(app, { binary, env, project, name: 'Main Road', shoot });
  return { project, shoot };
}

/** Writes every file the run can (the main road). */
async function road() {
  const { project } = await step('create the project and 40 photos', () => openProjectWithPhotos(PHOTOS));

  await step('import the folder', () =>
    app.run(`${HELPERS}
      await wait('[data-testid="import-summary-banner"]', 60000);
      await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '${PHOTOS}', 'the 40 photos in the library', 30000);
    `),
  );

  const flowed = await step('auto-flow through the wizard', () =>
    app.run(`${HELPERS}
      await flowWithWizard();
      await steady();
      return { spreads: document.querySelector('[data-testid="album-spread-position"]')?.textContent ?? '' };
    `),
  );
  console.log(`flowed: ${flowed.spreads}`);

  // A text on the first spread, so the PDF carries a font; then the project is saved, so the
  // preflight and the export read a saved project.
  await step('add a text and save', () =>
    app.run(`${HELPERS}
      press(await wait('[data-testid="album-add-text"]'));
      press(await wait('[data-testid="album-add-text-box"]'));
      const editor = await wait('[data-testid="album-inline-editor"]');
      type(editor, 'Ada & Ben, June');
      key(editor, 'Escape');
      await steady();
      window.__corvane.emit('menu-command', 'file.save');
      const end = Date.now() + 20000;
      for (;;) {
        const album = await invoke('open_project', { path: ${JSON.stringify(project)} });
        if (album.spreads.some((s) => s.elements.some((e) => e.kind === 'text')) || Date.now() > end) return;
        await sleep(200);
      }
    `),
  );

  const preflight = await step('preflight: open and acknowledge the warnings', async () => {
    const result = await app.run(`${HELPERS}
      await openExport();
      const answer = await continueAnyway();
      press(await wait('[data-testid="preflight-show"]'));
      const dialog = await wait('[data-testid="preflight-dialog"]');
      await steady();
      answer.issues = [...dialog.querySelectorAll('[data-testid="preflight-issue"]')].map((n) => n.dataset.code);
      answer.reason = document.querySelector('[data-testid="export-reason"]').textContent;
      return answer;
    `);
    writeFileSync(join(screenshots, 'main-road-preflight.png'), await app.screenshot());
    await app.run(`${HELPERS}
      press(await wait('[data-testid="preflight-dialog-cancel"]'));
      await gone('[data-testid="preflight-dialog"]');
    `);
    return result;
  });
  console.log(`preflight: ${preflight.summary}; issues ${JSON.stringify(preflight.issues)}`);
  assert.equal(preflight.acknowledged, true, 'the 72-pixel photos raise warnings to acknowledge');
  assert.ok(preflight.issues.includes('preflight.low_dpi'), 'low resolution is among the warnings');
  assert.equal(preflight.reason, 'Choose a destination folder first.', 'after "Continue Anyway" only the folder is missing');

  // The lab catalog, opened from the export window, shows the built-in catalog's first product.
  const lab = await step('lab catalog', async () => {
    const result = await app.run(`${HELPERS}
      press(await wait('[data-testid="export-lab-catalog"]'));
      const summary = await wait('[data-testid="lab-summary"]', 20000);
      const picker = document.querySelector('[data-testid="export-lab"]');
      return { summary: summary.querySelector('h4').textContent, offered: [...picker.options].map((o) => o.textContent) };
    `);
    writeFileSync(join(screenshots, 'main-road-lab-catalog.png'), await app.screenshot());
    await app.run(`${HELPERS}
      const dialog = await wait('[data-testid="lab-catalog-dialog"]');
      [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Cancel').click();
      await until(() => !document.querySelector('[data-testid="lab-catalog-dialog"]'), 'the lab catalog closed');
    `);
    return result;
  });
  console.log(`lab catalog: ${lab.summary}; offered ${JSON.stringify(lab.offered)}`);
  assert.ok(lab.offered.length > 1, 'the export window offers the built-in lab products');

  const proof = await step('soft-proof one spread', async () => {
    const result = await app.run(`${HELPERS}
      press(await wait('[data-testid="export-cancel"]'));
      await until(() => !document.querySelector('[data-testid="export-window"]'), 'the export window closed');
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', ctrlKey: true, bubbles: true, cancelable: true }));
      const image = await wait('[data-testid="soft-proof-image"]', 30000);
      await until(() => image.complete && image.naturalWidth > 0, 'the proof picture', 30000);
      return { width: image.naturalWidth, height: image.naturalHeight, pill: document.querySelector('[data-testid="proof-status-pill"]')?.textContent ?? '' };
    `);
    await app.run(`${HELPERS} await steady();`);
    writeFileSync(join(screenshots, 'main-road-proof.png'), await app.screenshot());
    // The 1:1 view: at 100 % the whole-spread proof would be enlarged, so the visible part is
    // rendered again at the screen's resolution.
    result.region = await app.run(`${HELPERS}
      window.__corvane.emit('menu-command', 'view.zoom100');
      const region = await wait('[data-testid="soft-proof-region"]', 30000);
      await until(() => region.complete && region.naturalWidth > 0, 'the 1:1 picture', 30000);
      return { dpi: Number(region.dataset.dpi), width: region.naturalWidth, height: region.naturalHeight };
    `);
    writeFileSync(join(screenshots, 'main-road-proof-1to1.png'), await app.screenshot());
    await app.run(`${HELPERS} window.__corvane.emit('menu-command', 'view.fit'); await steady();`);
    await app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', ctrlKey: true, bubbles: true, cancelable: true }));`);
    return result;
  });
  console.log(`proof: ${proof.width} x ${proof.height} px, "${proof.pill}"; 1:1 region ${proof.region.width} x ${proof.region.height} px at ${proof.region.dpi} dpi`);
  assert.ok(proof.region.dpi >= 20 && proof.region.width > 0, 'the 1:1 view draws its region');
  assert.ok(proof.width > 0 && proof.height > 0, 'the proof picture is drawn');

  const out = join(app.home, 'print');
  mkdirSync(out, { recursive: true });
  const exported = await step('export PDF and JPEG spreads', async () => {
    const result = await app.run(`${HELPERS}
      await openExport();
      await continueAnyway();
      press(await wait('[data-testid="export-format-pdf"]'));
      choose(await wait('[data-testid="export-dpi"]'), '${DPI}');
      const folder = await wait('[data-testid="export-folder"]');
      type(folder, ${JSON.stringify(out)});
      await steady();
      const run = await wait('[data-testid="export-run"]');
      if (run.disabled) throw new Error('export held back: ' + document.querySelector('[data-testid="export-reason"]').textContent);
      const files = document.querySelector('[data-testid="export-file-count"]').textContent;
      // The live preview: the active spread with the PDF's trim outline and eight crop marks.
      const drawing = await wait('[data-testid="export-preview-drawing"]');
      const preview = {
        readout: textOf('[data-testid="export-preview-readout"]'),
        crops: drawing.querySelectorAll('[data-mark="crop"]').length,
        trim: drawing.querySelectorAll('[data-mark="trim"]').length,
        frames: drawing.querySelectorAll('image, rect').length - 2,
        labels: [...document.querySelectorAll('[data-testid="export-preview-label"]')].map((n) => n.textContent),
      };
      // Every message the native side sends over a channel during the run, to see how often the run reports.
      const hooks = window.__corvane;
      const deliver = hooks.channel;
      window.__roadMessages = [];
      hooks.channel = (id, message) => {
        window.__roadMessages.push(performance.now());
        return deliver(id, message);
      };
      window.__roadRun = { t0: performance.now(), restore: () => (hooks.channel = deliver) };
      run.click();
      await wait('[data-testid="export-running"]', 20000);
      await until(() => /Exported [1-9]/.test(document.querySelector('[data-testid="export-progress-text"]')?.textContent ?? ''), 'the first progress', 30000);
      return { files, preview };
    `);
    // The window while the run goes on (progress, Hide and Stop), then once it has ended.
    writeFileSync(join(screenshots, 'main-road-export.png'), await app.screenshot());
    const ended = await app.run(`${HELPERS}
      await until(() => document.querySelector('[data-testid="export-result"], [data-testid="export-error"]'), 'the end of the run', 90000);
      const t1 = performance.now();
      window.__roadRun.restore();
      const error = document.querySelector('[data-testid="export-error"]');
      if (error) throw new Error('the export failed: ' + error.textContent);
      const times = [window.__roadRun.t0, ...window.__roadMessages, t1];
      const gaps = times.slice(1).map((t, i) => t - times[i]);
      return { result: document.querySelector('[data-testid="export-result"] p').textContent, updates: window.__roadMessages.length, longestGapMs: Math.max(...gaps), runMs: t1 - window.__roadRun.t0 };
    `);
    Object.assign(result, ended);
    // The result sits under the preview and the preflight panel, which runs again after the export:
    // once it has, bring the result into view for the screenshot.
    await app.run(`${HELPERS}
      await wait('[data-testid="preflight-summary"]', 30000);
      document.querySelector('[data-testid="export-result"]').scrollIntoView({ block: 'end' });
      await steady();
    `);
    writeFileSync(join(screenshots, 'main-road-export-done.png'), await app.screenshot());
    return result;
  });
  console.log(`export preview: ${JSON.stringify(exported.preview)}`);
  assert.match(exported.preview.readout, /^Spread \d+ of \d+$/, 'the preview names the active spread');
  assert.deepEqual([exported.preview.crops, exported.preview.trim], [8, 1], 'a PDF with crop marks previews its trim and eight marks');
  assert.ok(exported.preview.frames > 0, 'the preview draws the spread’s photos');
  assert.deepEqual(exported.preview.labels, ['JPEG files', 'Print PDF'], 'one label per ticked format');
  console.log(`export: planned ${exported.files}; ${exported.result}; ${exported.updates} progress messages, longest quiet ${exported.longestGapMs.toFixed(0)} ms over ${exported.runMs.toFixed(0)} ms`);

  // Outside the application.
  const album = await app.run(`return await invoke('open_project', { path: ${JSON.stringify(project)} });`);
  const n = album.spreads.length;
  const placed = album.spreads.flatMap((sp) => sp.elements.filter((e) => e.kind === 'image' && e.photoId).map((e) => e.photoId));
  assert.equal(new Set(placed).size, PHOTOS, 'the wizard placed every photo once');
  assert.equal(placed.length, PHOTOS);
  const s = album.settings;
  const names = readdirSync(out).sort();
  const pdf = names.filter((f) => f.endsWith('.pdf'));
  const jpegs = names.filter((f) => f.endsWith('.jpg'));
  assert.deepEqual(pdf, ['main-road_album.pdf'], 'one PDF under the album name');
  assert.equal(jpegs.length, n, 'one JPEG per spread');
  assert.equal(exported.result, `${n + 1} files exported.`);
  const pdfPath = join(out, pdf[0]);

  await step('check the files', async () => {
    const check = run('qpdf', ['--check', pdfPath]);
    assert.equal(check.status, 0, `qpdf --check: ${check.out}`);
    const info = run('pdfinfo', ['-box', '-f', '1', '-l', String(n), pdfPath]);
    assert.equal(info.status, 0, info.out);
    assert.equal(Number(/^Pages:\s+(\d+)/m.exec(info.out)?.[1]), n, 'one PDF page per spread');
    const k = 72 / 25.4;
    const W = (s.pageDimensions.widthMm * 2 + s.bleed.outerMm * 2) * k;
    const H = (s.pageDimensions.heightMm + s.bleed.topMm + s.bleed.bottomMm) * k;
    const box = (name, page) => new RegExp(`^Page\\s+${page} ${name}:\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)`, 'm').exec(info.out)?.slice(1).map(Number);
    const near = (got, want, what) => got.forEach((v, i) => assert.ok(Math.abs(v - want[i]) < 0.05, `${what}: ${got} against ${want}`));
    for (let page = 1; page <= n; page++) {
      near(box('MediaBox', page), [0, 0, W + 36, H + 36], `page ${page} MediaBox`);
      near(box('BleedBox', page), [18, 18, W + 18, H + 18], `page ${page} BleedBox`);
      near(box('TrimBox', page), [18 + s.bleed.outerMm * k, 18 + s.bleed.bottomMm * k, W + 18 - s.bleed.outerMm * k, H + 18 - s.bleed.topMm * k], `page ${page} TrimBox`);
    }
    const fonts = run('pdffonts', [pdfPath]);
    assert.equal(fonts.status, 0, fonts.out);
    const rows = fonts.out.split('\n').slice(2).filter((l) => l.trim() !== '');
    console.log(`pdffonts:\n${fonts.out.trim()}`);
    assert.ok(rows.length > 0, 'the PDF names the text’s font');
    // Columns: name, type, encoding, emb, sub, uni, object, ID; "emb" is the fourth from the end.
    for (const row of rows) assert.equal(row.trim().split(/\s+/).at(-5), 'yes', `embedded: ${row}`);
    const width = Math.floor((s.pageDimensions.widthMm * 2 + s.bleed.outerMm * 2) / 25.4 * DPI + 0.5);
    const height = Math.floor((s.pageDimensions.heightMm + s.bleed.topMm + s.bleed.bottomMm) / 25.4 * DPI + 0.5);
    for (const name of jpegs) {
      const decoded = spawnSync('djpeg', ['-pnm', join(out, name)], { maxBuffer: 256 * 1024 * 1024 });
      assert.equal(decoded.status, 0, `${name} decodes: ${decoded.stderr}`);
      const header = /^P6\s+(\d+)\s+(\d+)\s/.exec(decoded.stdout.subarray(0, 40).toString('latin1'));
      assert.deepEqual([Number(header?.[1]), Number(header?.[2])], [width, height], `${name} is ${width} x ${height}`);
    }
  });

  console.log(`main road: passed in ${Date.now() - started} ms (${timings.map(([name, ms]) => `${name} ${ms} ms`).join('; ')})`);
}

/**
 * The refusals of a print export, each with its message, no partial file under a final name,
 * and the window usable for the next run: a folder that cannot be written (a read-only mount),
 * a full disk (a 256 KB mount), a stop mid-way, and a photo gone missing before the PDF (which
 * the preflight then names). The two mounts need the right to mount; without it those two are
 * reported as not run.
 */
async function badInput() {
  const COUNT = 12;
  const { shoot } = await openProjectWithPhotos(COUNT);
  await app.run(`${HELPERS}
    await wait('[data-testid="import-summary-banner"]', 60000);
    await until(() => document.querySelector('[data-testid="library-count"]')?.textContent === '${COUNT}', 'the photos in the library', 30000);
    await flowWithWizard();
    await steady();
    window.__corvane.emit('menu-command', 'file.save');
    await steady();
    await openExport();
    await continueAnyway();
    choose(await wait('[data-testid="export-dpi"]'), '150');
  `);
  const mounts = [];
  const mount = (dir, options) => {
    mkdirSync(dir, { recursive: true });
    const done = spawnSync('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', dir], { stdio: 'ignore' }).status === 0;
    if (done) mounts.push(dir);
    return done;
  };
  /** Runs the export into a folder; answers the error or result shown, and the raw details. */
  const exportInto = (folder, extra = '') =>
    app.run(`${HELPERS}
      await continueAnyway();
      type(await wait('[data-testid="export-folder"]'), ${JSON.stringify(folder)});
      ${extra}
      await steady();
      const run = await wait('[data-testid="export-run"]');
      if (run.disabled) throw new Error('export held back: ' + document.querySelector('[data-testid="export-reason"]').textContent);
      // The last run's result stays until this run begins; then the new one is awaited.
      const before = document.querySelector('[data-testid="export-result"], [data-testid="export-error"]');
      run.click();
      const end = await until(() => {
        const node = document.querySelector('[data-testid="export-result"], [data-testid="export-error"]');
        return node && node !== before && (!before || !before.isConnected) ? node : null;
      }, 'the end of the run', 60000);
      await until(() => document.querySelector('[data-testid="export-run"]'), 'the idle footer');
      return { kind: end.dataset.testid, text: end.querySelector('p').textContent, detail: end.querySelector('code')?.textContent ?? '' };
    `);
  /** Every file left in the folder is whole: each JPEG decodes, a PDF passes qpdf. */
  const wholeFiles = (folder) => {
    const names = readdirSync(folder);
    for (const name of names) {
      const path = join(folder, name);
      if (name.endsWith('.jpg')) assert.equal(spawnSync('djpeg', ['-pnm', '-outfile', '/dev/null', path]).status, 0, `${name} is whole`);
      else if (name.endsWith('.pdf')) assert.equal(run('qpdf', ['--check', path]).status, 0, `${name} is whole`);
    }
    return names;
  };
  try {
    const readOnly = join(app.home, 'read-only');
    if (mount(readOnly, 'ro,size=64k')) {
      const shown = await step('a folder that cannot be written', () => exportInto(readOnly));
      console.log(`read-only folder: ${shown.text} [${shown.detail}]`);
      assert.equal(shown.kind, 'export-error');
      assert.match(shown.text, /The files couldn’t be written/);
      assert.deepEqual(readdirSync(readOnly), [], 'nothing is left in the folder');
    } else console.log('read-only folder: not run (no right to mount)');

    const full = join(app.home, 'full');
    if (mount(full, 'size=256k')) {
      const shown = await step('a full disk', () => exportInto(full));
      console.log(`full disk: ${shown.text} [${shown.detail}]`);
      assert.equal(shown.kind, 'export-error');
      assert.match(shown.detail, /space/i, 'the details name the full disk');
      console.log(`full disk left: ${JSON.stringify(wholeFiles(full))}`);
    } else console.log('full disk: not run (no right to mount)');

    // A stop mid-way: the window closes at once, the status line reports the end, and the
    // window shows how many files were written before the stop.
    const stopped = join(app.home, 'stopped');
    mkdirSync(stopped);
    const stop = await step('a stop mid-way', () =>
      app.run(`${HELPERS}
        await continueAnyway();
        type(await wait('[data-testid="export-folder"]'), ${JSON.stringify(stopped)});
        const pdf = await wait('[data-testid="export-format-pdf"]');
        if (!pdf.checked) pdf.click();
        await steady();
        const planned = parseInt(document.querySelector('[data-testid="export-file-count"]').textContent, 10);
        (await wait('[data-testid="export-run"]')).click();
        await until(() => /Exported [1-9]/.test(document.querySelector('[data-testid="export-progress-text"]')?.textContent ?? ''), 'the first file', 30000);
        press(await wait('[data-testid="export-stop"]'));
        press(await wait('[data-testid="confirm-dialog-confirm"]'));
        await until(() => !document.querySelector('[data-testid="export-window"]'), 'the window closed at once');
        const status = await until(() => {
          const b = document.querySelector('[data-testid="export-status"]');
          return b && b.textContent === 'Export finished' ? b : null;
        }, 'the stopped run wound down', 30000);
        status.click();
        const result = await wait('[data-testid="export-result"]');
        return { text: result.querySelector('p').textContent, planned };
      `),
    );
    const left = wholeFiles(stopped);
    console.log(`stop mid-way: ${stop.text} (${left.length} of ${stop.planned} files: ${left.join(', ')})`);
    assert.match(stop.text, /^Export stopped; \d+ files? (was|were) written\.$/);
    assert.ok(left.length < stop.planned, 'the stop came before every file was written');

    // A stop while the PDF is written reads as a stop during the JPEGs: the JPEGs already
    // written are counted and kept, and no PDF is left under its final name.
    const duringPdf = join(app.home, 'stopped-pdf');
    mkdirSync(duringPdf);
    const pdfStop = await step('a stop during the PDF', () =>
      app.run(`${HELPERS}
        await continueAnyway();
        type(await wait('[data-testid="export-folder"]'), ${JSON.stringify(duringPdf)});
        choose(await wait('[data-testid="export-dpi"]'), '300');
        const pdf = await wait('[data-testid="export-format-pdf"]');
        if (!pdf.checked) pdf.click();
        const jpeg = await wait('[data-testid="export-format-jpeg"]');
        if (!jpeg.checked) jpeg.click();
        await steady();
        (await wait('[data-testid="export-run"]')).click();
        await until(() => document.querySelector('[data-testid="export-progress-text"]')?.dataset.stage === 'pdf', 'the PDF stage', 60000);
        press(await wait('[data-testid="export-stop"]'));
        press(await wait('[data-testid="confirm-dialog-confirm"]'));
        const status = await until(() => {
          const b = document.querySelector('[data-testid="export-status"]');
          return b && b.textContent === 'Export finished' ? b : null;
        }, 'the stopped run wound down', 60000);
        status.click();
        const result = await wait('[data-testid="export-result"]');
        return { text: result.querySelector('p').textContent, error: document.querySelector('[data-testid="export-error"]')?.textContent ?? null };
      `),
    );
    await app.run(`${HELPERS}
      await wait('[data-testid="preflight-summary"]', 30000);
      document.querySelector('[data-testid="export-result"]').scrollIntoView({ block: 'end' });
      await steady();
    `);
    writeFileSync(join(screenshots, 'export-stopped-during-pdf.png'), await app.screenshot());
    const pdfLeft = wholeFiles(duringPdf);
    const jpegsLeft = pdfLeft.filter((n) => n.endsWith('.jpg'));
    console.log(`stop during the PDF: ${pdfStop.text} (${pdfLeft.join(', ')})`);
    assert.equal(pdfStop.error, null, 'the stop is no failure');
    assert.ok(jpegsLeft.length > 0, 'the JPEGs were written before the PDF');
    assert.equal(pdfStop.text, `Export stopped; ${jpegsLeft.length} ${jpegsLeft.length === 1 ? 'file was' : 'files were'} written.`);
    assert.deepEqual(pdfLeft.filter((n) => n.endsWith('.pdf')), [], 'no PDF under its final name');

    // A photo gone missing after the preflight: the PDF is refused with the missing-photo text.
    const photo = readdirSync(shoot).sort()[0];
    unlinkSync(join(shoot, photo));
    const missing = join(app.home, 'missing');
    mkdirSync(missing);
    const shown = await step('a photo gone missing', () =>
      exportInto(
        missing,
        `const pdf = await wait('[data-testid="export-format-pdf"]'); if (!pdf.checked) pdf.click();
         const jpeg = await wait('[data-testid="export-format-jpeg"]'); if (jpeg.checked) jpeg.click();`,
      ),
    );
    console.log(`missing photo: ${shown.text} [${shown.detail}]`);
    assert.equal(shown.kind, 'export-error');
    assert.match(shown.detail, /^preflight_blocked: .*preflight\.missing_file/, 'the export refuses the missing photo');
    assert.match(shown.text, /for example a photo that can’t be found/);
    assert.deepEqual(readdirSync(missing).filter((n) => n.endsWith('.pdf')), [], 'no PDF under its final name');
    // The preflight runs again after the failed run and now names the missing photo.
    const after = await app.run(`${HELPERS}
      await until(() => document.querySelector('[data-testid="preflight-issue"][data-code="preflight.missing_file"]'), 'the missing photo in the preflight', 30000);
      return document.querySelector('[data-testid="export-reason"]').textContent;
    `);
    assert.match(after, /Can’t export while there are issues to fix/);
    writeFileSync(join(screenshots, 'main-road-missing-photo.png'), await app.screenshot());
    console.log(`export refusals: passed in ${Date.now() - started} ms (${timings.map(([name, ms]) => `${name} ${ms} ms`).join('; ')})`);
  } finally {
    for (const dir of mounts) spawnSync('umount', [dir], { stdio: 'ignore' });
  }
}

try {
  if (scenario === 'errors') await badInput();
  else await road();
  process.exitCode = 0;
} catch (error) {
  console.error(error && error.stack ? error.stack : String(error));
  if (app) writeFileSync(join(screenshots, 'main-road-failure.png'), await app.screenshot().catch(() => Buffer.alloc(0)));
  process.exitCode = 1;
} finally {
  if (app) await app.stop().catch(() => undefined);
}
