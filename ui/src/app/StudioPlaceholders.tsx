// The album pane. Its binding (the project, the editor's commands and facts, the export
// windows' actions) is part of the application's bindings (RootBindings.tsx); the screens
// themselves load after the start-up (see AlbumPane.tsx and deferred.tsx).
import { deferred } from './deferred';

// The screens come with the editor's operations, so nothing on them waits for those.
const AlbumPane = deferred(
  () =>
    import('../screens/album/binding').then(({ editorPart }) =>
      Promise.all([import('./AlbumPane'), editorPart.load()]).then(([m]) => m.AlbumPane),
    ),
  'AlbumPane',
  { wanted: () => false },
);

export function AlbumDesignStudio() {
  return <AlbumPane />;
}
