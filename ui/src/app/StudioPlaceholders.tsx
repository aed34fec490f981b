// The album pane. Its binding (the project, the editor's commands and facts, the export
// windows' actions) belongs to the first part and runs from the first frame on; the screens
// themselves load after the start-up (see AlbumPane.tsx and deferred.tsx).
import { deferred } from './deferred';
import { editorPart, useAlbumStudioBinding } from '../screens/album/binding';
import { useCollectBinding, usePrintExportBinding } from '../screens/export/exportBinding';

// The screens come with the editor's operations, so nothing on them waits for those.
const AlbumPane = deferred(() => Promise.all([import('./AlbumPane'), editorPart.load()]).then(([m]) => m.AlbumPane), 'AlbumPane', {
  wanted: () => false,
});

export function AlbumDesignStudio() {
  usePrintExportBinding();
  useCollectBinding();
  useAlbumStudioBinding();
  return <AlbumPane />;
}
