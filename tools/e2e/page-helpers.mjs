// Helpers for scripts run in the application's page (prepend PAGE_HELPERS to a script): waiting
// for a selector or for it to go, pointer presses that React and the menus see, typing into
// fields, choosing in lists, keys, and confirming a dialog (once its button is enabled) whose
// error line is the failure.
export const PAGE_HELPERS = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (sel, ms = 10000) => {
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
    const ready = Date.now() + 10000;
    while (node.disabled && Date.now() < ready) await sleep(50);
    press(node);
    const end = Date.now() + 10000;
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
