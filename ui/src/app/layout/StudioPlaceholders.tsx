// The studios' panes. Their contents belong to the album editor and the culling studio;
// until those are mounted here, each pane shows its empty state.
import { useT } from '../../i18n';

export function AlbumDesignStudio() {
  const t = useT();
  return (
    <div className="studio-empty" data-testid="album-studio">
      <p className="studio-empty__text">{t('shell.albumStudio.empty')}</p>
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
