// Helpers for scripts run in the application's page (prepend PAGE_HELPERS to a script): waiting
// for a selector or for it to go, pointer presses that React and the menus see, typing into
// fields, choosing in lists, keys, confirming a dialog (once its button is enabled) whose error
// line is the failure, and waiting for the layout to hold still.
// steady(): waits for the page to hold still (see below); part of PAGE_HELPERS, and for scripts
// with helpers of their own.
export const STEADY = `
  // The next frame drawn: true; false when none came within a quarter of a second (a hidden
  // page draws none).
  const nextPaint = () => new Promise((r) => {
    const timer = setTimeout(() => r(false), 250);
    requestAnimationFrame(() => setTimeout(() => { clearTimeout(timer); r(true); }, 0));
  });
  // The native commands the page has sent and not yet had answered, counted from the first
  // script on this page (the page's bridge announces each call and its answer as document
  // events): a reply still coming means the page will change again. A job that reports on a
  // channel (a measuring, an export) runs on meanwhile and is not waited for.
  if (!window.__e2eAsked) {
    window.__e2eAsked = new Map();
    document.addEventListener('corvane-invoke-call', (event) => {
      const call = event.detail;
      if (!call || typeof call.id !== 'number' || String(call.message?.args ?? '').includes('__CHANNEL__:')) return;
      window.__e2eAsked.set(call.id, call.message?.cmd ?? null);
    });
    document.addEventListener('corvane-invoke-answer', (event) => window.__e2eAsked.delete(event.detail?.id));
  }
  // Commands that wait for the person (the desktop's dialogs) do not count.
  const asking = () => [...window.__e2eAsked.values()].filter((cmd) => !String(cmd).startsWith('plugin:dialog|'));
  // Waits until the page holds still: every native command answered, no transition or finite
  // animation running, and neither the page nor read() changing over three frames in a row and
  // 150 ms; answers read()'s last value. How long this takes follows the machine, as a fixed pause
  // would not.
  const steady = async (read = () => null, what = 'a steady page', ms = 20000) => {
    const end = Date.now() + ms;
    const moving = () => (document.getAnimations?.() ?? []).some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
    let changes = 0;
    const watcher = new MutationObserver((records) => (changes += records.length));
    watcher.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    try {
      let last;
      let same = 0;
      let since = performance.now();
      let drawn = Date.now();
      for (;;) {
        const painted = await nextPaint();
        if (painted) drawn = Date.now();
        const value = read();
        const text = JSON.stringify(value) + '|' + changes;
        // A layout read between two drawn frames may still hold an animation's last sampled
        // step: only drawn frames count, unless the page has drawn none for two seconds.
        const counts = painted || Date.now() - drawn > 2000;
        const still = !moving() && asking().length === 0 && text === last;
        same = still ? same + (counts ? 1 : 0) : 0;
        if (same === 0) since = performance.now();
        last = text;
        // Still for a few frames, and long enough that a short timer of the page (the menu's
        // sync, a debounced save) would have fired.
        if (same >= 2 && performance.now() - since >= 150) return value;
        if (Date.now() > end) throw new Error('never steady: ' + what + ' (last ' + JSON.stringify(value) + ', waiting for ' + JSON.stringify(asking()) + ', moving ' + moving() + ')');
      }
    } finally {
      watcher.disconnect();
    }
  };
`;

export const PAGE_HELPERS = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (sel, ms = 30000) => {
    const end = Date.now() + ms;
    for (;;) {
      const node = document.querySelector(sel);
      if (node) return node;
      if (Date.now() > end) throw new Error('not found: ' + sel);
      await sleep(50);
    }
  };
  const gone = async (sel, ms = 10000) => {
    const end = Date.now() + ms;
    while (document.querySelector(sel)) {
      if (Date.now() > end) throw new Error('still there: ' + sel);
      await sleep(50);
    }
  };
  const press = (node) => {
    const r = node.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, composed: true, button: 0, buttons: 1, pointerId: 1, pointerType: 'mouse', isPrimary: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 };
    node.dispatchEvent(new PointerEvent('pointerdown', at));
    node.dispatchEvent(new MouseEvent('mousedown', at));
    node.dispatchEvent(new PointerEvent('pointerup', { ...at, buttons: 0 }));
    node.dispatchEvent(new MouseEvent('mouseup', { ...at, buttons: 0 }));
    node.dispatchEvent(new MouseEvent('click', { ...at, buttons: 0 }));
  };
  const type = (field, text) => {
    const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const choose = (select, value) => {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const textOf = (sel) => document.querySelector(sel)?.textContent ?? null;
  // Confirms a dialog and waits for it to close; its error line, if any, is the failure.
  const confirmed = async (button, dialog) => {
    const node = await wait(button);
    const ready = Date.now() + 30000;
    while (node.disabled && Date.now() < ready) await sleep(50);
    press(node);
    const end = Date.now() + 30000;
    while (document.querySelector(dialog)) {
      const error = document.querySelector(dialog + ' [role="alert"]')?.textContent;
      if (error) throw new Error('refused: ' + error);
      if (Date.now() > end) throw new Error('still there: ' + dialog);
      await sleep(50);
    }
  };
  const menu = async (item) => {
    press(await wait('[data-testid="project-menu-trigger"]'));
    press(await wait('[data-testid="' + item + '"]'));
  };
${STEADY}
  const key = (node, k, extra = {}) => node.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
`;

// After PAGE_HELPERS: a wait that answers the first true value of test().
export const UNTIL_VALUE = `
  const until = async (test, what, ms = 20000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await sleep(50);
    }
  };
`;

// For the culling and client scenarios, after PAGE_HELPERS: keys to the window, a plain click,
// an element's text, a wait for a condition, and a paste of a text anywhere in the page.
export const STUDIO_HELPERS = `
  const keyDown = (k, extra = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }));
  const click = (node) => node.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  const text = (sel) => (document.querySelector(sel)?.textContent ?? '');
  const until = async (test, what, ms = 15000) => {
    const end = Date.now() + ms;
    while (!test()) {
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await sleep(50);
    }
  };
  const paste = (value) => {
    const data = new DataTransfer();
    data.setData('text/plain', value);
    document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  };
`;
