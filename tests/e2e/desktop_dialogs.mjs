// The desktop's own dialogs in the real-app scenarios: a folder or file chosen in the file
// chooser the application opens, typed and confirmed through the X server as a person would.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { xdotool } from '../../tools/e2e/app-driver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const visibleWindows = () => new Set(xdotool('search', '--onlyvisible', '--name', '.').stdout.split('\n').filter(Boolean));

/** Presses the button `testId` that opens the desktop's folder dialog and answers it with
 * `folder`; done when the element `pathTestId` shows the folder. A failure leaves a screenshot
 * of the whole screen in `screenshots`. */
export async function chooseFolder(app, testId, folder, pathTestId = testId.replace('choose', 'path'), screenshots = null) {
  const chosen = `return document.querySelector('[data-testid="${pathTestId}"]')?.textContent === ${JSON.stringify(folder)};`;
  const shown = `return document.querySelector('[data-testid="${pathTestId}"]')?.textContent;`;
  await answerFileDialog(app, `document.querySelector('[data-testid="${testId}"]').click(); return true;`, folder, chosen, shown, testId, screenshots);
}

// Runs `open` in the page and waits for the desktop's dialog it opens; the dialog has the focus.
async function openedDialog(app, open, what) {
  const before = visibleWindows();
  await app.run(open);
  let dialog;
  for (let i = 0; i < 80 && !dialog; i++) {
    dialog = [...visibleWindows()].find((id) => !before.has(id));
    if (!dialog) await sleep(100);
  }
  assert.ok(dialog, `a file dialog came up for ${what}`);
  await sleep(500);
  xdotool('windowfocus', '--sync', dialog);
  return dialog;
}

/** Runs `open` in the page, which opens the desktop's save dialog, and answers it with `path`
 * typed over the suggested name. */
export async function answerSaveDialog(app, open, path, what) {
  const dialog = await openedDialog(app, open, what);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+a');
  xdotool('type', '--window', dialog, '--delay', '5', path);
  await sleep(200);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'Return');
}

/** Runs `open` in the page, which opens one of the desktop's file dialogs, types `path` into it
 * and waits for the page script `done`; `shown` says what the page shows when it times out. */
export async function answerFileDialog(app, open, path, done, shown, what, screenshots = null) {
  const dialog = await openedDialog(app, open, what);
  // Out of the Recent list first (the Home place in the side bar), where a typed folder is taken.
  const geometry = xdotool('getwindowgeometry', dialog).stdout;
  const [, x, y] = geometry.match(/Position: (\d+),(\d+)/) ?? [0, '0', '0'];
  xdotool('mousemove', String(Number(x) + 60), String(Number(y) + 58));
  xdotool('click', '1');
  await sleep(500);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  xdotool('type', '--window', dialog, '--delay', '5', path);
  await sleep(300);
  // Return selects the typed folder, or first opens it; a second Return then selects it.
  for (let i = 0; i < 3; i++) {
    if (!visibleWindows().has(dialog)) break;
    xdotool('windowfocus', '--sync', dialog);
    xdotool('key', '--clearmodifiers', 'Return');
    await sleep(1000);
  }
  try {
    await app.waitFor(done, 10000, `the answer of ${what}`);
  } catch (error) {
    const page = await app.run(shown);
    if (screenshots) spawnSync('import', ['-window', 'root', join(screenshots, 'file-dialog.png')]);
    throw new Error(`${error.message}: shows ${page}, dialog still open ${visibleWindows().has(dialog)}`);
  }
}
