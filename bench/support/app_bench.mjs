// What the benches that drive the real application share: starting it on a kept home, the
// idle frame loop that anchors their frame times, and a large shoot of small unique JPEGs.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';

/** Whether a start failed because the X server refused its connection (a server that resets as
 * its last client leaves refuses the clients that come meanwhile). */
export const displayRefused = (text) => /cannot open display|can't open display|unable to open (the )?display/i.test(String(text));

/** Runs `start` again, up to `tries` times in all, while it fails because the display refused it:
 * one refused start is no reason to end a bench's run. Any other failure ends it. */
export async function retryRefused(what, start, tries = 3) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await start();
    } catch (error) {
      const text = error && error.message !== undefined ? error.message : error;
      if (attempt >= tries || !displayRefused(text)) throw error;
      console.error(`${what}: the display refused the start (attempt ${attempt} of ${tries}); starting again`);
    }
  }
}

/** Starts the application (on `home` when given, else a fresh one) and waits for its window. */
export function startApp(binary, env, home, args = []) {
  return retryRefused('the application', async () => {
    const app = new App({ binary, env, args });
    if (home) app.home = home;
    try {
      await app.open();
      return app;
    } catch (error) {
      // The application's own output (where GTK says the display refused it) is in the driver's.
      const log = app.driverLog ?? '';
      await app.stop({ keepHome: Boolean(home) }).catch(() => undefined);
      throw new Error(`${error.message}\n${log.slice(-2000)}`);
    }
  });
}

/** Stops the application and answers its home, which stays for the next start. */
export async function stopKeepingHome(app) {
  const home = app.home;
  app.home = join(home, `spare-${Date.now()}`);
  mkdirSync(app.home);
  await app.stop();
  return home;
}

/** Saves an empty album named `name` as the project `path` through the running application. */
export const saveEmptyProject = (app, path, name) =>
  app.run(`
    const album = await invoke('get_default_album');
    album.settings.name = ${JSON.stringify(name)};
    await invoke('save_project_as', { path: ${JSON.stringify(path)}, album });
  `);

/** In the page: 120 animation frames with nothing to do; answers the intervals' median and p95. */
export const IDLE_FRAMES = `
  const gaps = [];
  let last = performance.now();
  await new Promise((resolve) => {
    const frame = (now) => {
      gaps.push(now - last);
      last = now;
      if (gaps.length >= 120) return resolve();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  gaps.sort((a, b) => a - b);
  return { median: gaps[60], p95: gaps[114] };
`;

