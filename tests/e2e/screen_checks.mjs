// Checks of what a screen shows, run in the application's page by the scenarios: classes in the
// markup that no style rule names, axe-core's colour-contrast and label findings, and button or
// tab texts that are cut without their whole text as a tooltip.
import { readFileSync } from 'node:fs';

const AXE_SOURCE = readFileSync(new URL('../../ui/node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

// The rules a photographer's reading depends on: contrast, and a name for every control.
export const AXE_RULES = [
  'color-contrast',
  'label',
  'button-name',
  'link-name',
  'image-alt',
  'input-button-name',
  'select-name',
  'aria-input-field-name',
  'aria-toggle-field-name',
  'aria-command-name',
  'form-field-multiple-labels',
];

/** Classes on the shown elements of the page (under `root`) that no rule of its style sheets
 * names, each with an element that carries it. The icon library's own classes ("lucide…") are
 * not the page's markup. */
export async function unstyledClasses(app, root = 'body') {
  return app.run(`
    const known = new Set();
    const walk = (rules) => {
      for (const rule of rules) {
        if (rule.selectorText) for (const m of rule.selectorText.matchAll(/\\.(-?[_a-zA-Z][\\w-]*)/g)) known.add(m[1]);
        if (rule.cssRules) walk(rule.cssRules);
      }
    };
    for (const sheet of document.styleSheets) {
      try { walk(sheet.cssRules); } catch { /* a sheet of another origin */ }
    }
    const missing = {};
    for (const el of document.querySelectorAll(${JSON.stringify(root)} + ' [class]')) {
      if (el.getClientRects().length === 0) continue;
      for (const name of el.classList) {
        if (name.startsWith('lucide')) continue;
        if (!known.has(name) && !(name in missing)) missing[name] = el.tagName.toLowerCase() + (el.dataset.testid ? '[' + el.dataset.testid + ']' : '');
      }
    }
    return missing;`);
}

/** axe-core's violations of AXE_RULES on the page as it is, as "rule: target (summary)" lines. */
export async function axeViolations(app) {
  return app.run(`
    if (!window.axe) { ${AXE_SOURCE}\n }
    const result = await window.axe.run(document, { runOnly: { type: 'rule', values: ${JSON.stringify(AXE_RULES)} }, resultTypes: ['violations'] });
    const lines = [];
    for (const v of result.violations) for (const node of v.nodes) lines.push(v.id + ': ' + node.target.join(' ') + ' (' + (node.failureSummary || '').replace(/\\s+/g, ' ').slice(0, 220) + ')');
    return lines;`);
}

/** The buttons and tabs under `roots` whose text is cut (`cut`, their count) and those of them
 * that show no tooltip with the whole text when the pointer rests on them (`bad`). */
export async function clippedWithoutTooltip(app, roots, { byAncestors = false } = {}) {
  return app.run(`
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    // Cut inside its own box, or (when asked) by an ancestor that hides its overflow.
    const clippedByAncestor = (el) => {
      if (!${byAncestors ? 'true' : 'false'}) return false;
      const box = el.getBoundingClientRect();
      for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
        // Scrolling boxes show their overflow on demand; only a box that hides it cuts.
        const { overflowX } = getComputedStyle(a);
        if (overflowX !== 'hidden' && overflowX !== 'clip') continue;
        const clip = a.getBoundingClientRect();
        const seen = box.left < clip.right && box.right > clip.left;
        if (seen && (box.right > clip.right + 1 || box.left < clip.left - 1)) return true;
      }
      return false;
    };
    const cut = (el) => el.scrollWidth > el.clientWidth + 1 || clippedByAncestor(el);
    const words = (el) => (el.textContent || '').replace(/\\s+/g, ' ').trim();
    const controls = [];
    for (const root of document.querySelectorAll(${JSON.stringify(roots.join(', '))})) {
      for (const el of root.querySelectorAll('button, [role="tab"]')) {
        const box = el.getBoundingClientRect();
        if (box.width === 0 || box.height === 0 || words(el) === '') continue;
        if (cut(el) || [...el.querySelectorAll('*')].some(cut)) controls.push(el);
      }
    }
    const bad = [];
    for (const el of controls) {
      const text = words(el);
      el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      // The tooltip opens after its delay; a busy machine may take seconds over it.
      let tip = '';
      for (const end = Date.now() + 10000; !tip.includes(text) && Date.now() < end; ) {
        await sleep(50);
        tip = document.querySelector('[data-testid="app-tooltip"]')?.textContent ?? '';
      }
      el.dispatchEvent(new MouseEvent('mouseout', { bubbles: true }));
      if (!tip.includes(text)) bad.push((el.dataset.testid || el.tagName.toLowerCase()) + ': "' + text + '" in ' + Math.round(el.getBoundingClientRect().width) + ' px');
    }
    const names = controls.map((el) => (el.dataset.testid || el.tagName.toLowerCase()) + ': "' + words(el) + '"');
    return { cut: controls.length, bad, names };`);
}

/** Sets the page's theme as the settings would ("dark" or "light"). */
export async function showTheme(app, theme) {
  await app.run(`document.documentElement.setAttribute('data-theme', ${JSON.stringify(theme)}); await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
}

/** The controls under `roots` that a person cannot reach as the window is: past its edges, or cut
 * by an ancestor that hides its overflow. Controls inside a box that scrolls (a strip, a list)
 * are reached by scrolling it and are left out, except in a toolbar, which never scrolls: its
 * controls must lie inside it and the window. Each as "testid-or-tag "text": where". */
export async function controlsOutsideWindow(app, roots) {
  return app.run(`
    const words = (el) => (el.getAttribute('aria-label') || el.textContent || '').replace(/\\s+/g, ' ').trim().slice(0, 40);
    const name = (el) => (el.dataset.testid || el.tagName.toLowerCase()) + ' "' + words(el) + '"';
    const scrolls = (a) => ['auto', 'scroll'].includes(getComputedStyle(a).overflowX) || ['auto', 'scroll'].includes(getComputedStyle(a).overflowY);
    const found = [];
    const w = window.innerWidth, h = window.innerHeight;
    for (const root of document.querySelectorAll(${JSON.stringify(roots.join(', '))})) {
      for (const el of root.querySelectorAll('button, input:not([type="hidden"]), select, textarea, [role="tab"], a[href]')) {
        const box = el.getBoundingClientRect();
        if (box.width === 0 || box.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        let inScroller = false;
        let cutBy = null;
        const toolbar = el.closest('[role="toolbar"]');
        if (toolbar) {
          const bar = toolbar.getBoundingClientRect();
          if (box.right > bar.right + 1 || box.left < bar.left - 1) cutBy = toolbar;
        }
        for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
          if (!toolbar && scrolls(a)) { inScroller = true; break; }
          const { overflowX, overflowY } = getComputedStyle(a);
          if (!cutBy && [overflowX, overflowY].some((o) => o === 'hidden' || o === 'clip')) {
            const clip = a.getBoundingClientRect();
            if (box.right > clip.right + 1 || box.left < clip.left - 1 || box.bottom > clip.bottom + 1 || box.top < clip.top - 1) cutBy = a;
          }
        }
        if (inScroller) continue;
        if (box.right > w + 1 || box.left < -1 || box.bottom > h + 1 || box.top < -1) found.push(name(el) + ': past the window (' + Math.round(box.left) + '–' + Math.round(box.right) + ' of ' + w + ' px)');
        else if (cutBy) found.push(name(el) + ': outside ' + (cutBy.dataset.testid || cutBy.getAttribute('aria-label') || cutBy.className || cutBy.tagName));
      }
    }
    return found;`);
}

/** Controls that reach past the column box (`columns`) they stand in, over a neighbouring column. */
export async function controlsOutsideColumns(app, columns) {
  return app.run(`
    const words = (el) => (el.getAttribute('aria-label') || el.textContent || '').replace(/\\s+/g, ' ').trim().slice(0, 40);
    const found = [];
    for (const column of document.querySelectorAll(${JSON.stringify(columns.join(', '))})) {
      const edge = column.getBoundingClientRect();
      for (const el of column.querySelectorAll('button, input:not([type="hidden"]), select, textarea, label')) {
        const box = el.getBoundingClientRect();
        if (box.width === 0 || box.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        if (box.right > edge.right + 1 || box.left < edge.left - 1)
          found.push((el.dataset.testid || el.tagName.toLowerCase()) + ' "' + words(el) + '": ' + Math.round(box.left) + '–' + Math.round(box.right) + ' px, past its column (' + Math.round(edge.left) + '–' + Math.round(edge.right) + ')');
      }
    }
    return found;`);
}

/** The page, and the boxes under `roots`, that scroll sideways: wider content than they show. */
export async function sidewaysScrolling(app, roots) {
  return app.run(`
    const found = [];
    const page = document.scrollingElement;
    if (page.scrollWidth > page.clientWidth + 1) found.push('the page: ' + page.scrollWidth + ' px in ' + page.clientWidth);
    for (const root of ${roots.length > 0 ? `document.querySelectorAll(${JSON.stringify(roots.join(', '))})` : '[]'}) {
      for (const el of [root, ...root.querySelectorAll('*')]) {
        const { overflowX } = getComputedStyle(el);
        if (!['auto', 'scroll'].includes(overflowX) || el.clientWidth === 0) continue;
        if (el.scrollWidth > el.clientWidth + 1) found.push((el.dataset.testid || el.className || el.tagName) + ': ' + el.scrollWidth + ' px in ' + el.clientWidth);
      }
    }
    return found;`);
}

/** Texts under `roots` that hold a size such as "5400 × 3600" broken across two lines. */
export async function brokenSizes(app, roots) {
  return app.run(`
    const found = [];
    for (const root of document.querySelectorAll(${JSON.stringify(roots.join(', '))})) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (const m of node.textContent.matchAll(/\\d+\\s×\\s\\d+/g)) {
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (tops.size > 1) found.push('"' + m[0] + '" in ' + (node.parentElement.dataset.testid || node.parentElement.className) + ' breaks across lines');
        }
      }
    }
    return found;`);
}
