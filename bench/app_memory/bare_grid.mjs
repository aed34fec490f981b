// The bare page the application's memory is set beside: a plain WebKitGTK page (bare-echo-app)
// doing the grid work a user sees in the culling studio, as a well-made page would, with none
// of the application's shell, dispatcher, interface or measuring.
// - A scrolling area of the grid's size, with as many cells as frames in rows of the grid's
//   columns, cell size and gaps; each cell a picture box of the grid's height over a line of text.
// - Only the rows meeting the view and three on each side are in the page (as in the grid); a
//   row leaving that span is taken out and its pictures let go of their files.
// - Each picture a lazily loaded, asynchronously decoded <img> of a file of the grid's picture
//   size, shown contained in its box.
// - Scrolled through in steps of half the view, each a frame and `stepMs` apart.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

// `geometry`: { width, height, columns, cellWidth, cellHeight, thumbHeight, padding, gap, count }.
export function bareGridScript(geometry, stepMs, settleMs) {
  const g = JSON.stringify(geometry);
  return `
    if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
    const g = ${g};
    const SPARE = 3;
    document.body.style.margin = '0';
    const rows = Math.ceil(g.count / g.columns);
    const pitch = g.cellHeight + g.gap;
    const scroller = document.createElement('div');
    scroller.id = 'grid';
    scroller.style.cssText = 'position:absolute;left:0;top:0;overflow-y:auto;width:' + g.width + 'px;height:' + g.height + 'px';
    const content = document.createElement('div');
    content.style.cssText = 'position:relative;height:' + (rows * pitch + 2 * g.padding) + 'px';
    scroller.appendChild(content);
    document.body.appendChild(scroller);
    const drawn = new Map();
    const makeRow = (row) => {
      const cells = [];
      for (let c = 0; c < g.columns; c++) {
        const i = row * g.columns + c + 1;
        if (i > g.count) break;
        const cell = document.createElement('div');
        cell.style.cssText = 'position:absolute;border-radius:6px;background:#222;top:' + (g.padding + row * pitch) +
          'px;left:' + (g.padding + c * (g.cellWidth + g.gap)) + 'px;width:' + g.cellWidth + 'px;height:' + g.cellHeight + 'px';
        const box = document.createElement('div');
        box.style.cssText = 'position:relative;overflow:hidden;background:#000;height:' + g.thumbHeight + 'px';
        const img = document.createElement('img');
        img.loading = 'lazy';
        img.decoding = 'async';
        img.style.cssText = 'display:block;width:100%;height:100%;object-fit:contain';
        img.src = 'IMG_' + String(i).padStart(5, '0') + '.jpg';
        box.appendChild(img);
        const line = document.createElement('div');
        line.style.cssText = 'height:34px;font:12px sans-serif;color:#ddd;padding:0 8px;line-height:34px';
        line.textContent = 'IMG_' + String(i).padStart(5, '0') + '.jpg';
        cell.append(box, line);
        content.appendChild(cell);
        cells.push(cell);
      }
      return cells;
    };
    const update = () => {
      const first = Math.max(0, Math.floor((scroller.scrollTop - g.padding) / pitch) - SPARE);
      const last = Math.min(rows - 1, Math.floor((scroller.scrollTop + g.height - g.padding) / pitch) + SPARE);
      for (const [row, cells] of drawn) {
        if (row >= first && row <= last) continue;
        for (const cell of cells) {
          cell.querySelector('img').removeAttribute('src');
          cell.remove();
        }
        drawn.delete(row);
      }
      for (let row = first; row <= last; row++) if (!drawn.has(row)) drawn.set(row, makeRow(row));
    };
    scroller.addEventListener('scroll', update);
    update();
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    await frame();
    await new Promise((r) => setTimeout(r, 1000));
    for (let top = 0; top <= scroller.scrollHeight; top += g.height / 2) {
      scroller.scrollTop = top;
      scroller.dispatchEvent(new Event('scroll'));
      await frame();
      await new Promise((r) => setTimeout(r, ${Math.max(0, Math.round(stepMs))}));
    }
    await new Promise((r) => setTimeout(r, ${Math.max(0, Math.round(settleMs))}));
    return { ready: true, pictures: scroller.querySelectorAll('img').length };`;
}

// Runs the bare page over the pictures in `folder` (IMG_00001.jpg …), `watch` (a function of
// the program's pid answering an object with stop()) sampling it. Answers what stop() gave,
// the page's result and the time (Date.now()) the page reported it, `settleMs` after the scroll.
export function runBareGrid({ binary, scratch, folder, geometry, stepMs, settleMs, watch }) {
  const file = join(scratch, 'bare-grid.js');
  writeFileSync(file, bareGridScript(geometry, stepMs, settleMs));
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ['--document-viewer', file, `file://${folder}/`], { env: { ...process.env, HOME: scratch }, stdio: ['ignore', 'pipe', 'inherit'] });
    const watcher = watch(child.pid);
    let text = '';
    let doneAt = 0;
    child.stdout.on('data', (d) => {
      text += d;
      if (!doneAt && /"ready":true/.test(text)) doneAt = Date.now();
    });
    child.on('exit', (code) => {
      const seen = watcher.stop();
      const line = text.split('\n').find((l) => /"ready":true/.test(l));
      if (!line) reject(new Error(`bare-echo-app ended (${code}) without its page done: ${text}`));
      else resolve({ seen, page: JSON.parse(line), doneAt });
    });
  });
}
