// The album editor's tools in the real application: node album_tools_e2e.mjs BINARY OUT_DIR.
// Runs under an Xvfb. Two flows on a saved project opened from the home page: three library
// photos dropped onto a spread and one styled with a keyline and a shadow, then saved and read
// back; a text box added, typed into, given another font and size, and two steps undone.
// Also prints how long the native layout takes to reshape a 2,000-character text per keystroke.
// Exit 0 = passed, 1 = failed, 77 = skipped.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS as HELPERS } from '../../tools/e2e/page-helpers.mjs';

const [binary, outDir] = process.argv.slice(2);
const screenshots = join(outDir, 'screenshots');
mkdirSync(screenshots, { recursive: true });


async function openProject(app, name) {
  const path = join(app.home, `${name}.albumproj`);
  await app.run(`
    const album = await invoke('get_default_album');
    await invoke('save_project_as', { path: ${JSON.stringify(path)}, album });
    await invoke('add_recent_project', { path: ${JSON.stringify(path)}, title: ${JSON.stringify(name)} });
    window.__beforeReload = true;
    location.reload();
  `).catch(() => undefined);
  // The old page may still answer for a moment: wait for the reloaded one.
  await app.waitFor(
    "return !window.__beforeReload && document.visibilityState === 'visible' && document.readyState === 'complete';",
    20000,
    'the reloaded main window',
  );
  await app.run(`${HELPERS}
    press(await wait('[data-testid="home-album-open-0"]'));
    await wait('[data-testid="album-stage"] ');
    const end = Date.now() + 10000;
    while (document.querySelector('[data-testid="welcome-hub"]') && Date.now() < end) await sleep(50);
    await steady();
  `);
  return path;
}

const app = new App({ binary, env: { FOLIOHARBOR_SKIP_SPLASH: '1' } });
let status = 0;
try {
  await app.open();
  const path = await openProject(app, 'Tools');

  // Flow 1: three photos dropped onto the spread, one styled, the album saved and read back.
  const styled = await app.run(`${HELPERS}
    const photos = ['a', 'b', 'c'].map((c, i) => ({ id: c.repeat(64), widthPx: i === 1 ? 4000 : 6000, heightPx: i === 1 ? 6000 : 4000 }));
    const canvas = await wait('[data-testid="album-canvas"]');
    const data = new DataTransfer();
    data.setData('application/x-corvane-photos', JSON.stringify(photos));
    const r = canvas.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, dataTransfer: data, clientX: r.left + 20, clientY: r.top + 20 };
    canvas.dispatchEvent(new DragEvent('dragover', at));
    canvas.dispatchEvent(new DragEvent('drop', at));
    await steady();
    const frames = [...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')];
    if (frames.length !== 3) throw new Error('frames after the drop: ' + frames.length);
    press(frames[0]);
    await wait('[data-testid="photo-inspector"]');
    (await wait('[data-testid="inspector-border"]')).click();
    await steady();
    (await wait('[data-testid="inspector-shadow"]')).click();
    await steady();
    // Switching the frame's tone preset: from the click to the next painted frame.
    // The next frame: its animation callback, then the task after its paint.
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const idle = [];
    for (let i = 0; i < 6; i++) {
      const t0 = performance.now();
      await frame();
      idle.push(performance.now() - t0);
    }
    window.__idle = idle;
    const presets = ['mono_classic', 'warm_editorial', 'matte_film', 'none'];
    const presetTimes = [];
    const presetScripts = [];
    for (const preset of presets) {
      const t0 = performance.now();
      (await wait('[data-testid="inspector-tone-' + preset + '"]')).click();
      presetScripts.push(performance.now() - t0);
      await frame();
      presetTimes.push(performance.now() - t0);
    }
    window.__presetTimes = presetTimes;
    const keyline = frames[0].querySelector('.album-element__keyline');
    return { idle, presetTimes, presetScripts, frames: frames.length, keyline: keyline ? keyline.style.boxShadow : null, notice: document.querySelector('[data-testid="album-notice"]')?.innerText ?? null };
  `);
  assert.equal(styled.frames, 3, 'three frames on the spread');
  console.log(`tone preset switch to the next painted frame: ${styled.presetTimes.map((t) => t.toFixed(1)).join(', ')} ms; an idle frame ${styled.idle.map((t) => t.toFixed(1)).join(', ')} ms (script and render: ${styled.presetScripts.map((t) => t.toFixed(1)).join(', ')} ms)`);
  assert.match(styled.keyline ?? '', /inset/, 'the styled frame shows its keyline');
  writeFileSync(join(screenshots, 'album-tools-styled.png'), await app.screenshot());

  // Photos whose files are not on disk show the missing-photo state; X arms a swap that a click
  // on another frame completes, as one step.
  const swap = await app.run(`${HELPERS}
    const frames = [...document.querySelectorAll('[data-testid="album-stage"] .album-element--image')];
    const ids = () => frames.map((f) => f.dataset.photoId);
    const before = ids();
    const missing = document.querySelectorAll('[data-testid="album-stage"] [data-testid="frame-missing-photo"]').length;
    press(frames[1]);
    key(document.querySelector('[data-testid="album-studio"]'), 'x');
    await steady();
    const armed = document.querySelector('[data-testid="album-notice"]')?.innerText ?? null;
    press(frames[2]);
    await steady();
    return { before, after: ids(), missing, armed, undo: document.querySelector('[data-testid="album-undo"]')?.getAttribute('data-tip') ?? null };
  `);
  console.log(`swap: ${JSON.stringify(swap)}`);
  assert.equal(swap.missing, 3, 'each frame shows that its photo is missing');
  assert.match(swap.armed ?? '', /swap/i, 'X arms the swap and says so');
  assert.deepEqual(swap.after, [swap.before[0], swap.before[2], swap.before[1]], 'the click swaps the two photos');

  // Flow 2: a text box added from the menu, typed into, another font and size, two steps undone.
  const text = await app.run(`${HELPERS}
    press(await wait('[data-testid="album-add-text"]'));
    press(await wait('[data-testid="album-add-text-box"]'));
    const editor = await wait('[data-testid="album-inline-editor"]');
    type(editor, 'Ada & Ben');
    key(editor, 'Escape');
    await steady();
    press(await wait('[data-testid="text-inspector-font"]'));
    press(await wait('[data-testid="font-picker"] [data-font-id="eb-garamond"]'));
    await steady();
    const size = await wait('[data-testid="text-inspector-size"]');
    size.focus();
    type(size, '40');
    key(size, 'Enter');
    await steady();
    const painted = [...document.querySelectorAll('[data-testid="album-stage"] .album-element--text text')].map((n) => [n.textContent, n.style.fontFamily, n.style.fontSize]);
    const before = { painted, font: document.querySelector('[data-testid="text-inspector-font"]')?.innerText };
    press(await wait('[data-testid="album-undo"]'));
    await steady();
    press(await wait('[data-testid="album-undo"]'));
    await steady();
    const after = [...document.querySelectorAll('[data-testid="album-stage"] .album-element--text text')].map((n) => [n.textContent, n.style.fontFamily, n.style.fontSize]);
    return { before, after, font: document.querySelector('[data-testid="text-inspector-font"]')?.innerText ?? null };
  `);
  assert.deepEqual(text.before.painted.map((l) => l[0]), ['Ada & Ben'], 'the typed text is drawn from the native layout');
  assert.match(text.before.painted[0][1], /EB Garamond/, 'in the chosen font');
  assert.equal(text.after.map((l) => l[0]).join(' '), 'Ada & Ben', 'two undos keep the typing');
  assert.match(text.after[0][1], /Inter/, 'and take back the font');
  writeFileSync(join(screenshots, 'album-tools-text.png'), await app.screenshot());

  // The album the native side saves holds the three photos, the styled frame and the text.
  const saved = await app.run(`${HELPERS}
    key(document.querySelector('[data-testid="album-canvas"]'), 's', { ctrlKey: true });
    await steady();
    const album = await invoke('open_project', { path: ${JSON.stringify('PATH')} });
    const elements = album.spreads[0].elements;
    return { photos: elements.filter((e) => e.kind === 'image').map((e) => e.photoId).sort(), styled: elements.filter((e) => e.border && e.shadow).length, texts: elements.filter((e) => e.kind === 'text').map((e) => [e.content, e.style.fontFamilyId]) };
  `.replace('"PATH"', JSON.stringify(path)));
  console.log(`saved: ${JSON.stringify(saved)}`);
  assert.deepEqual(saved.photos, ['a', 'b', 'c'].map((c) => c.repeat(64)), 'the saved spread has the three photos');
  assert.equal(saved.styled, 1, 'one saved frame has its keyline and shadow');
  assert.deepEqual(saved.texts, [['Ada & Ben', 'inter']], 'the saved text has its typing and its first font');

  // Reshaping a 2,000-character text for each keystroke, in the page, through the native layout.
  const timing = await app.run(`
    const base = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(36).slice(0, 2000);
    const style = { fontFamilyId: 'inter', fontSizePt: 12, lineHeight: 1.25, letterSpacingEm: 0, align: 'left', colorHex: '#111111' };
    const times = [];
    for (let i = 0; i < 40; i++) {
      const t0 = performance.now();
      await invoke('shape_text_cmd', { content: base + 'x'.repeat(i), style, boxWidthMm: 200, boxHeightMm: 280, language: 'en' });
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return { median: times[20], p90: times[36], max: times[39] };
  `);
  // A keystroke in the inline editor of a 2,000-character text: the change to the next painted
  // frame (the reshape follows after the editor's quiet period and is timed above).
  const typing = await app.run(`${HELPERS}
    const base = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(36).slice(0, 2000);
    const text = [...document.querySelectorAll('[data-testid="album-stage"] .album-element--text')].pop();
    text.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    const editor = await wait('[data-testid="album-inline-editor"]');
    type(editor, base);
    await steady();
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    // A typed key goes through the field's editing road (one character inserted at the caret);
    // a paste of the whole text replaces the field's value, which relays all of it.
    const measure = async (step) => {
      const times = [];
      const scripts = [];
      for (let i = 0; i < 20; i++) {
        const t0 = performance.now();
        step(i);
        scripts.push(performance.now() - t0);
        await frame();
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      scripts.sort((a, b) => a - b);
      return { median: times[10], max: times[19], script: scripts[10] };
    };
    const typed = await measure(() => {
      editor.setSelectionRange(editor.value.length, editor.value.length);
      document.execCommand('insertText', false, 'y');
    });
    const pasted = await measure((i) => type(editor, base + 'z'.repeat(i + 1)));
    const idle = [];
    for (let i = 0; i < 6; i++) {
      const t0 = performance.now();
      await frame();
      idle.push(performance.now() - t0);
    }
    idle.sort((a, b) => a - b);
    const grew = editor.value.length;
    key(editor, 'Escape');
    return { ...typed, pasted, idle: idle[3], grew };
  `);
  assert.ok(typing.grew > 2000, 'the typed keys reach the field');
  console.log(`keystroke in a 2,000-character text to the next painted frame: median ${typing.median.toFixed(1)} ms, max ${typing.max.toFixed(1)} ms (script and render: median ${typing.script.toFixed(1)} ms; an idle frame ${typing.idle.toFixed(1)} ms)`);
  console.log(`the whole 2,000-character text replaced (a paste) to the next painted frame: median ${typing.pasted.median.toFixed(1)} ms, max ${typing.pasted.max.toFixed(1)} ms`);
  console.log(`reshape of a 2,000-character text per keystroke: median ${timing.median.toFixed(1)} ms, p90 ${timing.p90.toFixed(1)} ms, max ${timing.max.toFixed(1)} ms`);
  console.log(`project: ${path}`);
} catch (error) {
  console.error(String(error && error.stack ? error.stack : error));
  status = 1;
} finally {
  await app.stop();
}
process.exit(status);
