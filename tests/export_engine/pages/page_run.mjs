// The pieces both offline-page scenarios use: the list of failed checks, a browser on the
// scenario's home, a screenshot after the page painted, and the page's no-script copy line.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PageBrowser } from '../../../tools/e2e/app-driver.mjs';

/** `check(ok, what)` prints the result and keeps `what` in `failures` when it failed. */
export function checkList() {
  const failures = [];
  const check = (ok, what) => {
    if (!ok) failures.push(what);
    console.log(`${ok ? 'ok' : 'FAIL'} - ${what}`);
  };
  return { failures, check };
}

/** Runs `body(browser)` in a page browser whose home is `home`, which outlives it. */
export async function withBrowser(home, args, body) {
  const browser = new PageBrowser({ args, home });
  await browser.start();
  try {
    await body(browser);
  } finally {
    await browser.stop({ keepHome: true });
  }
}

/** Writes `shots`/`name`.png once the page painted what the last step changed. */
export async function shot(shots, browser, name) {
  await browser.evaluate('return 0;');
  await new Promise((r) => setTimeout(r, 400));
  writeFileSync(join(shots, `${name}.png`), await browser.screenshot());
}

/** The copy line the page shows without scripts, unescaped; null when it has none. */
export const noScriptLine = (text) => {
  const found = /data-testid="offline-no-script-label">([^<]*)<\/pre>/.exec(text);
  return found ? found[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&') : null;
};
