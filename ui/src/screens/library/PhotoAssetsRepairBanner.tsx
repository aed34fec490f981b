// The library's repair banner: it offers to record the library in the open saved project while
// the project has no photo records, so that a moved photo folder can be relinked later.
import { useT } from '../../i18n';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { needsRepair, useAssetStatus } from '../../state/project/assetStatusStore';
import { refreshAssetStatus, syncLibrary } from '../../state/project/projectCommands';
import { useProjectStore } from '../../state/project/projectStore';
import { Button } from '../../components/actions/Button';

/** Offers to record the library in the open saved project while it has no photo records. */
export function PhotoAssetsRepairBanner() {
  const t = useT();
  const state = useAssetStatus();
  const current = useProjectStore((s) => s.currentProjectPath);
  const photoCount = usePhotoLibrary((s) => s.assets.length);
  if (!needsRepair(state) || current !== state.projectPath) return null;
  const sync = async () => {
    const path = state.projectPath;
    if (!path) return;
    state.setSyncing(true);
    state.setError(null);
    try {
      await syncLibrary(path);
      await refreshAssetStatus(path);
    } catch (error) {
      useAssetStatus.getState().setError(error instanceof Error ? error.message : String(error));
    } finally {
      useAssetStatus.getState().setSyncing(false);
    }
  };
  return (
    <div className="banner banner--warning" role="alert" data-testid="photo-assets-repair-banner" data-photos={photoCount}>
      <strong className="banner__title">{t('photoAssets.repair.title')}</strong>
      <span>{state.lastError ?? t('photoAssets.repair.message')}</span>
      <Button small data-testid="photo-assets-repair-sync" disabled={state.isSyncing} onClick={() => void sync()}>
        {state.isSyncing ? t('photoAssets.repair.syncing') : t('photoAssets.repair.sync')}
      </Button>
      <Button small data-testid="photo-assets-repair-dismiss" onClick={() => state.dismiss()}>
        {t('photoAssets.repair.dismiss')}
      </Button>
    </div>
  );
}
