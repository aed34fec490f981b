// The project's notices under the toolbar: the lock warning of a project opened where it
// can't be protected from a second opening, the missing photo files with the way to relink
// them, and the photo folders waiting for permission.
import { useT } from '../../i18n';
import { useWelcomeStore } from '../../state/welcome/welcomeStore';
import { projectDialogs, projectStore, useProjectStore } from '../../state/project/projectStore';
import { recoveryOffer } from '../../state/project/recoveryOffer';
import { readRoots, useReadRoots } from '../../state/project/readRootsStore';
import { HowToFix } from '../../components/help/HowToFix';
import { Button } from '../../components/actions/Button';

export function ProjectBanners() {
  const t = useT();
  const lockWarning = useProjectStore((s) => s.lockWarning);
  const pending = useReadRoots((s) => s.pending);
  const dialogOpen = useReadRoots((s) => s.isDialogOpen);
  const waiting = !dialogOpen && pending && pending.folders.length > 0 ? pending : null;
  const missing = useProjectStore((s) => s.missingFiles.length);
  const hubOpen = useWelcomeStore((s) => s.isOpen);
  const pendingSlot = useProjectStore((s) => (s.currentProjectPath ? s.pendingRecoverySlotId : null));
  return (
    <>
      {pendingSlot && (
        <div className="banner banner--warning" role="status" data-testid="recovery-project-banner">
          <strong className="banner__title">{t('project.recovery.projectChanges')}</strong>
          <Button
            small
            data-testid="recovery-project-restore"
            onClick={() =>
              void recoveryOffer.restore(pendingSlot).then((restored) => restored && projectStore.setPendingRecoverySlotId(null))
            }
          >
            {t('project.recovery.bannerRestore')}
          </Button>
          <Button
            small
            data-testid="recovery-project-ignore"
            aria-label={t('common.close')}
            onClick={() => projectStore.setPendingRecoverySlotId(null)}
          >
            {t('common.close')}
          </Button>
        </div>
      )}
      {missing > 0 && !hubOpen && (
        <div className="banner banner--warning" role="status" data-testid="missing-files-banner">
          <strong className="banner__title">{t('project.missing.title')}</strong>
          <span>{t('project.missing.message', { count: missing })}</span>
          <HowToFix topic="photosMissing" />
          <Button small data-testid="missing-files-relink" onClick={() => projectDialogs.openDialog('relink')}>
            {t('project.missing.action')}
          </Button>
        </div>
      )}
      {lockWarning && (
        <div className="banner banner--warning" role="status" data-testid="project-lock-warning" title={lockWarning.path}>
          {t('project.lock.warning', { path: lockWarning.path })}
        </div>
      )}
      {waiting && (
        <div className="banner banner--warning" role="status" data-testid="read-roots-banner">
          <strong className="banner__title">
            {t('project.readRoots.banner', {
              count: waiting.photoIds.length,
              folders: t('project.readRoots.bannerFolders', { count: waiting.folders.length }),
            })}
          </strong>
          <HowToFix topic="folderAccess" />
          {waiting.folders.some((f) => f.grantable) && (
            <Button small data-testid="read-roots-banner-action" onClick={() => readRoots.openDialog()}>
              {t('project.readRoots.bannerAction')}
            </Button>
          )}
        </div>
      )}
    </>
  );
}
