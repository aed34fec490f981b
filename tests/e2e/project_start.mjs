// Starts the scenarios share: a project saved through the native commands, an application
// stopped with its home kept, and the program started again on that home, with files opened
// as the file manager would open them.
import { App } from '../../tools/e2e/app-driver.mjs';

/** Saves the default album, named `name`, as a project at `project` in the running `app`. */
export async function saveNewProject(app, project, name) {
  await app.run(`
    const album = await invoke('get_default_album');
    album.settings.name = ${JSON.stringify(name)};
    await invoke('save_project_as', { path: ${JSON.stringify(project)}, album });
  `);
}

/** Stops `app` but keeps its home for the next start; answers the kept home. */
export async function stopKeepingHome(app) {
  await app.stop({ keepHome: true });
  return app.home;
}

/** Starts the program on `home` with `args` opened; answers the app once its window shows. */
export async function startWithHome({ binary, env, home, args = [] }) {
  const app = new App({ binary, env, args, home });
  await app.open();
  return app;
}

/** Saves a new project in the running `app`, stops it and starts the program again on the same
 * home with `project` and the photo folder `shoot` opened together. Answers the new app. */
export async function reopenWithProjectAndShoot(app, { binary, env, project, name, shoot }) {
  await saveNewProject(app, project, name);
  const home = await stopKeepingHome(app);
  return startWithHome({ binary, env, home, args: [project, shoot] });
}
