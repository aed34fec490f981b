// The studios' panes. The album pane holds the photo library and the album design studio; the culling studio's
// panes show their empty state until it is mounted here.
import { useT } from '../../i18n';
import { AlbumStudio } from '../album/AlbumStudio';
import { LibraryPane } from '../library/LibraryPane';
import { usePreferences } from '../settings/preferencesStore';

export function AlbumDesignStudio() {
  const libraryOpen = usePreferences((s) => s.preferences.layout.libraryOpen !== false);
  return (
    <div className="album-workspace" data-testid="album-workspace">
      {libraryOpen && <LibraryPane />}
      <AlbumStudio />
    </div>
  );
}

export function CullingHome() {
  const t = useT();
  return (
    <div className="studio-empty" data-testid="culling-home">
      <p className="studio-empty__text">{t('shell.cullHome.empty')}</p>
    </div>
  );
}

export function CullingWorkspace() {
  return <div className="studio-fill" data-testid="culling-workspace" />;
}
