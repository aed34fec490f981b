// The desktop's own dialogs in the real-app scenarios: a folder or file chosen in the file
// chooser the application opens, typed and confirmed through the X server as a person would.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { appWindows, mainWindowId, xdotool } from '../../tools/e2e/app-driver.mjs';
import { PAGE_HELPERS } from '../../tools/e2e/page-helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The application's titled windows on the screen; a dialog it opens is a window of its own.
// Menus and tooltips are untitled windows of the same class, never a dialog.
const visibleWindows = () => new Set(appWindows({ name: '.' }));

// What the window `id` (or 'root', the whole screen) shows now, as raw pixels; null once it is
// gone. (The picture tool can block on a window that goes while it looks: it is bounded.)
function picture(id) {
  if (id !== 'root' && !visibleWindows().has(id)) return null;
  const shot = spawnSync('import', ['-window', id, 'rgb:-'], { maxBuffer: 64 << 20, timeout: 3000 });
  return shot.status === 0 && shot.stdout.length > 0 ? shot.stdout : null;
}

// Whether two pictures differ by more than a blinking text cursor does.
function differs(a, b) {
  if (!a || !b || a.length !== b.length) return a !== b;
  let bytes = 0;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && ++bytes > 600) return true;
  return false;
}

/** Waits until the window `id` has drawn what its last input asked for: its picture differs from
 * `before` (when given; an input that shows nothing is given a few seconds) and then holds still
 * over three looks; or the window is gone. Answers the last picture. The dialog's own work
 * (listing a folder, completing a typed path) takes as long as the machine makes it, so no fixed
 * pause would do. */
export async function settled(id, before = undefined, ms = 20000) {
  const end = Date.now() + ms;
  const unchanged = Date.now() + 5000;
  let last = null;
  let same = 0;
  for (;;) {
    const now = picture(id);
    if (now === null && id !== 'root' && !visibleWindows().has(id)) return null;
    const changed = before === undefined || differs(now, before) || Date.now() > unchanged;
    same = now !== null && last !== null && !differs(now, last) && changed ? same + 1 : 0;
    last = now;
    if (same >= 2) return now;
    if (Date.now() > end) return now;
    await sleep(100);
  }
}

/** Presses the button `testId` that opens the desktop's folder dialog and answers it with
 * `folder`; done when the element `pathTestId` shows the folder. A failure leaves a screenshot
 * of the whole screen in `screenshots`. */
export async function chooseFolder(app, testId, folder, pathTestId = testId.replace('choose', 'path'), screenshots = null) {
  const chosen = `return document.querySelector('[data-testid="${pathTestId}"]')?.textContent === ${JSON.stringify(folder)};`;
  const shown = `return document.querySelector('[data-testid="${pathTestId}"]')?.textContent;`;
  const open = `${PAGE_HELPERS} (await wait('[data-testid="${testId}"]')).click(); return true;`;
  await answerFileDialog(app, open, folder, chosen, shown, testId, screenshots);
}

// Whether a picture shows anything drawn: a window mapped before its first paint is one
// colour all over, and it still holds still, so settling alone would take it as ready.
function painted(pic) {
  if (!pic || pic.length < 6) return false;
  let other = 0;
  for (let i = 3; i < pic.length; i += 3)
    if ((pic[i] !== pic[0] || pic[i + 1] !== pic[1] || pic[i + 2] !== pic[2]) && ++other > pic.length / 300) return true;
  return false;
}

// With no window manager to keep a dialog above the window it belongs to, the main window can
// be raised over it while it is open (it is then mapped but out of sight, its picture blank, and
// a click meant for it lands on the main window): before each input it is raised, as a window
// manager keeps it.
function onTop(id) {
  xdotool('windowraise', id);
}

// Runs `open` (a page script, or a function that acts through the X server) and waits for the
// desktop's dialog it opens, drawn; the dialog has the focus. On a busy machine its first paint
// can take tens of seconds, and keys sent before it are lost.
async function openedDialog(app, open, what) {
  const before = visibleWindows();
  if (typeof open === 'function') await open();
  else await app.run(open);
  let dialog;
  for (let i = 0; i < 80 && !dialog; i++) {
    dialog = [...visibleWindows()].find((id) => !before.has(id));
    if (!dialog) await sleep(100);
  }
  assert.ok(dialog, `a file dialog came up for ${what}`);
  const end = Date.now() + 90000;
  let shown = picture(dialog);
  while (!painted(shown) && Date.now() < end) {
    onTop(dialog);
    await sleep(200);
    shown = picture(dialog);
  }
  if (!painted(shown)) {
    const info = spawnSync('xwininfo', ['-id', dialog], { encoding: 'utf8', timeout: 3000 }).stdout ?? '';
    assert.fail(`the file dialog for ${what} was drawn within 90 s (window ${dialog}: ${info.replace(/\s+/g, ' ').trim()})`);
  }
  await settled(dialog);
  xdotool('windowfocus', '--sync', dialog);
  return dialog;
}

/** Runs `open` in the page, which opens the desktop's save dialog, and answers it with `path`
 * typed over the suggested name. */
export async function answerSaveDialog(app, open, path, what) {
  const dialog = await openedDialog(app, open, what);
  const shown = await settled(dialog);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+a');
  xdotool('type', '--window', dialog, '--delay', '5', path);
  await settled(dialog, shown);
  xdotool('key', '--window', dialog, '--clearmodifiers', 'Return');
}

/** Runs `open` (see openedDialog), which opens one of the desktop's file dialogs, types `path`
 * into it and waits for the page script `done`; `shown` says what the page shows when it times out. */
export async function answerFileDialog(app, open, path, done, shown, what, screenshots = null) {
  const dialog = await openedDialog(app, open, what);
  // Out of the Recent list first (the Home place in the side bar), where a typed folder is taken.
  const geometry = xdotool('getwindowgeometry', dialog).stdout;
  const [, x, y] = geometry.match(/Position: (\d+),(\d+)/) ?? [0, '0', '0'];
  let drawn = await settled(dialog);
  // On a busy machine a key can reach the dialog before the widget it was meant for has the
  // focus (the location entry not yet shown, the typed path taken by the list's search), and
  // the dialog then stays open with nothing chosen: the path is typed again over the entry's
  // text, up to three times, while the dialog stays open.
  for (let attempt = 0; attempt < 3 && visibleWindows().has(dialog); attempt++) {
    onTop(dialog);
    xdotool('mousemove', String(Number(x) + 60), String(Number(y) + 58));
    xdotool('click', '1');
    drawn = await settled(dialog, drawn);
    onTop(dialog);
    xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+l');
    drawn = await settled(dialog, drawn);
    onTop(dialog);
    if (attempt > 0) {
      xdotool('key', '--window', dialog, '--clearmodifiers', 'ctrl+a');
      drawn = await settled(dialog, drawn);
    }
    xdotool('type', '--window', dialog, '--delay', '5', path);
    drawn = await settled(dialog, drawn);
    // Return selects the typed folder, or first opens it; a second Return then selects it. On a
    // busy machine the dialog can still be completing the typed path when a Return comes, and
    // takes it as that completion's: Return is pressed again while the dialog stays open (for
    // less time once the path has been typed again: by then the dialog has long been ready).
    const returns = Date.now() + (attempt === 0 ? 45000 : 20000);
    for (let i = 0; i < 3 || Date.now() < returns; i++) {
      if (!visibleWindows().has(dialog)) break;
      onTop(dialog);
      xdotool('windowfocus', '--sync', dialog);
      xdotool('key', '--clearmodifiers', 'Return');
      drawn = await settled(dialog, drawn);
    }
  }
  try {
    await app.waitFor(done, 30000, `the answer of ${what}`);
  } catch (error) {
    const page = await app.run(shown);
    if (screenshots) spawnSync('import', ['-window', 'root', join(screenshots, 'file-dialog.png')]);
    throw new Error(`${error.message}: shows ${page}, dialog still open ${visibleWindows().has(dialog)}`);
  }
}

/** A chord pressed on the main window through the X server, as a person presses it. */
export function pressKeys(chord) {
  const id = mainWindowId();
  assert.ok(id, 'the main window is on screen');
  xdotool('windowfocus', '--sync', id);
  xdotool('key', '--window', id, '--clearmodifiers', chord);
}

/** Keys pressed one after another in the native menus, each once the screen shows the last. */
export async function menuKeys(keys) {
  let shown = await settled('root');
  for (const key of keys) {
    pressKeys(key);
    shown = await settled('root', shown);
  }
}
