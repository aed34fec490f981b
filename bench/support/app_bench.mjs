// What the benches that drive the real application share: starting it on a kept home, the
// idle frame loop that anchors their frame times, and a large shoot of small unique JPEGs.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { App } from '../../tools/e2e/app-driver.mjs';

/** Starts the application (on `home` when given, else a fresh one) and waits for its window. */
export async function startApp(binary, env, home, args = []) {
  const app = new App({ binary, env, args });
  if (home) app.home = home;
  await app.open();
  return app;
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

