import { useT } from '../i18n';
import { errorText } from '../state/notices/errorText';
import { appActions, useAppFacts } from '../state/world/appWorld';
import { ProjectBanners } from '../screens/project/ProjectBanners';
import { AccountMessages } from '../screens/account/AccountMessages';
import { useStudioStore } from '../state/studio/studioStore';
import { AlbumNoticeBanner, SelectionNoticeBanner } from '../components/replies/Replies';
import { CullSaveNotice } from '../screens/culling/CullSaveNotice';
import { Button } from '../components/actions/Button';
import { usePageRestart } from '../state/project/pageRestart';

export function MessageStrip() {
  const t = useT();
  const projectError = useAppFacts((s) => s.projectError);
  const cull = useAppFacts((s) => s.cull);
  const galleriesOpen = useAppFacts((s) => s.galleriesOpen);
  const studio = useStudioStore((s) => s.studio);
  const cullPillar = studio === 'cull' && !galleriesOpen;
  const project = projectError ? errorText(projectError) : null;
  const restarted = usePageRestart((s) => s.notice);
  return (
    <div className="message-strip" data-testid="message-strip">
      {restarted && (
        <div className="banner banner--info" role="status" data-testid="view-restarted-notice">
          <strong className="banner__title">{t('shell.viewRestarted')}</strong>
          <Button small data-testid="view-restarted-close" onClick={() => usePageRestart.getState().dismiss()}>
            {t('common.close')}
          </Button>
        </div>
      )}
      {project && (
        <div className="banner banner--error" role="alert" data-testid="project-status-detail">
          <strong className="banner__title">{project.text}</strong>
          {project.detail && <span className="banner__detail">{project.detail}</span>}
        </div>
      )}
      <AccountMessages />
      {!cullPillar && <ProjectBanners />}
      {cullPillar && cull.error && (
        <div className="banner banner--error" role="alert" data-testid="cull-error">
          <strong className="banner__title">
            {cull.error.startsWith('vision:') ? t('cullWindow.visionFailed') : t('cullWindow.error', { message: cull.error })}
          </strong>
          <Button small data-testid="cull-retry" onClick={() => appActions().command('cull.retry')}>
            {t('common.retry')}
          </Button>
        </div>
      )}
      {cullPillar && !cull.error && cull.sessionOpen && cull.remeasuring && (
        <div className="banner banner--info" role="status" data-testid="cull-remeasuring-notice">
          {t('cullWindow.remeasuring')}
        </div>
      )}
      {cullPillar && cull.sessionOpen && <CullSaveNotice />}
      {cullPillar && <SelectionNoticeBanner />}
      {!cullPillar && <AlbumNoticeBanner />}
      <div className="message-strip__slot" id="message-strip-slot" />
    </div>
  );
}
