// The studios' panes. The album pane holds the photo library and the album design studio; the culling studio's
// panes show their empty state until it is mounted here.
import { useT } from './i18n';
import { AlbumStudio } from './screens/album/AlbumStudio';
import { LibraryWorkspace } from './screens/library/LibraryDock';

export function AlbumDesignStudio() {
  return <LibraryWorkspace studio={<AlbumStudio />} />;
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
