import { useState } from 'react';
import { BackIcon, HomeIcon, MoreIcon, RedoIcon, UndoIcon } from './frameIcons';
import { useLanguage, useT } from '../../i18n';
import { useNoticeLog } from '../../state/notices/noticeLog';
import { lazyPart, noticePartFailure, useLoadedPart } from '../../state/world/lazyPart';
import { appActions, useAppFacts } from '../../state/world/appWorld';
import { runAction, useActionChordText } from '../../commands/actionsPart';
import { displayChord } from '../../commands/keys';
import { ActionButton, GatedButton, useProvided } from '../actions/Gated';
import { useWelcomeStore } from '../../state/welcome/welcomeStore';
import { switchStudio, useStudioStore, type Pillar } from '../../state/studio/studioStore';
import { useWindowWidth } from './useWindowWidth';
import { Button } from '../actions/Button';
import { IconButton } from '../actions/IconButton';

// The "more" menu loads after the start-up (with the other parts, see lazyPart.ts); until then
// a stand-in button takes its place, and a press on it opens the menu once the code is there.
const moreMenuPart = lazyPart('more-menu', () => import('./MoreMenu'), noticePartFailure);

function backLabelKey(pillar: Pillar, cullHome: boolean, sessionOpen: boolean): string {
  if (pillar === 'galleries') return 'home.gallery.open';
  if (pillar === 'album') return 'shell.back.album';
  return cullHome || !sessionOpen ? 'shell.back.shoots' : 'shell.back.cull';
}

export function TopBar() {
  const t = useT();
  const actionChordText = useActionChordText();
  const language = useLanguage();
  const width = useWindowWidth();
  const hubOpen = useWelcomeStore((s) => s.isOpen);
  const openedFromStudio = useWelcomeStore((s) => s.openedFromStudio);
  const studio = useStudioStore((s) => s.studio);
  const cullHome = useStudioStore((s) => s.cullHome);
  const galleriesOpen = useAppFacts((s) => s.galleriesOpen);
  const galleriesConfigured = useAppFacts((s) => s.galleriesConfigured);
  const galleryServiceAvailable = useAppFacts((s) => s.galleryServiceAvailable);
  const galleryCount = useAppFacts((s) => s.galleryCount);
  const sessionOpen = useAppFacts((s) => s.cull.sessionOpen);
  const undoAvailable = useAppFacts((s) => s.album.undoAvailable);
  const redoAvailable = useAppFacts((s) => s.album.redoAvailable);
  const layoutSession = useAppFacts((s) => s.album.layoutSession);
  const noticeCount = useNoticeLog((s) => s.entries.length);
  const pillar: Pillar = galleriesOpen ? 'galleries' : studio;
  const narrow = width < 1101;
  const canSend = useProvided('openSendDialog');
  const menu = useLoadedPart(moreMenuPart);
  const [askedOpen, setAskedOpen] = useState(false);
  const closeHub = () => useWelcomeStore.getState().close();
  const openHub = () => useWelcomeStore.getState().open({ fromStudio: true });

  return (
    <header className="topbar" data-testid="project-toolbar" data-pillar={hubOpen ? 'home' : pillar}>
      <div className="topbar__side topbar__left" data-testid="topbar-left">
        {hubOpen ? (
          openedFromStudio && (
            <Button
              look="quiet"
              data-testid="home-back-to-studio"
              title={t('shell.back.title')}
              data-tip-key={displayChord('Ctrl+[')}
              onClick={closeHub}
            >
              <BackIcon />
              {t(backLabelKey(pillar, cullHome, sessionOpen))}
            </Button>
          )
        ) : (
          <>
            <IconButton
              className="icon-button"
              data-testid="topbar-home"
              label={t('welcome.menuEntry')}

              onClick={openHub}
            >
              <HomeIcon />
            </IconButton>
            {pillar === 'album' && (
              <>
                <div className="topbar__slot" id="topbar-document-menu" />
                <span className="topbar__separator" role="separator" aria-orientation="vertical" />
                <button
                  type="button"
                  className="icon-button"
                  data-testid="topbar-undo"
                  aria-label={t('ws.toolbar.undo')}
                  data-tip={t('ws.toolbar.undo')}
                  data-tip-key={actionChordText('edit.undo')}
                  disabled={!undoAvailable || layoutSession}
                  onClick={() => appActions().command('album.undo')}
                >
                  <UndoIcon />
                </button>
                <button
                  type="button"
                  className="icon-button"
                  data-testid="topbar-redo"
                  aria-label={t('ws.toolbar.redo')}
                  data-tip={t('ws.toolbar.redo')}
                  data-tip-key={actionChordText('edit.redo')}
                  disabled={!redoAvailable || layoutSession}
                  onClick={() => appActions().command('album.redo')}
                >
                  <RedoIcon />
                </button>
              </>
            )}
            {pillar === 'cull' && !sessionOpen && <span className="topbar__title">{t('shell.shoots')}</span>}
            {pillar === 'galleries' && (
              <>
                <Button
                  look="quiet"
                  data-testid="gallery-panel-close"
                  data-tip={t('gallery.panel.backTip')}
                  onClick={() => appActions().closeGalleries()}
                >
                  <BackIcon />
                  {t(backLabelKey(studio, cullHome, sessionOpen))}
                </Button>
                <span className="topbar__title">{t('gallery.panel.title')}</span>
              </>
            )}
          </>
        )}
        <div className="topbar__slot" id="topbar-left-slot" />
      </div>
      <div className="topbar__middle">
        {!hubOpen && (
          <nav className="studio-switch" data-testid="studio-switch" aria-label={t('shell.pillars')}>
            {(['cull', 'album'] as const).map((target) => (
              <button
                key={target}
                type="button"
                className="studio-switch__button"
                data-testid={`studio-${target}`}
                aria-current={pillar === target ? 'page' : undefined}
                onClick={() => switchStudio(target)}
              >
                {t(`shell.pillar.${target}`)}
              </button>
            ))}
            <ActionButton
              action="view.studio.galleries"
              className="studio-switch__button"
              data-testid="studio-galleries"
              data-tip={t('galleries.button.tip')}
              aria-current={pillar === 'galleries' ? 'page' : undefined}
              onClick={() => switchStudio('galleries')}
            >
              {t('shell.pillar.galleries')}
              <span className="topbar__button-slot" id="galleries-button-slot" />
            </ActionButton>
          </nav>
        )}
      </div>
      <div className="topbar__side topbar__right" data-testid="topbar-right">
        {!hubOpen && pillar === 'album' && (
          <>
            {galleriesConfigured && (
              <GatedButton
                available={canSend}
                className="button"
                data-testid="topbar-send-approval"
                onClick={() => appActions().openSendDialog('album')}
              >
                {t('shell.sendForApproval')}
              </GatedButton>
            )}
            <ActionButton
              action="file.export"
              className="button button--primary"
              data-testid="topbar-export"
              title={t('export.buttonTitle')}
              onClick={() => runAction('file.export')}
            >
              {t('export.button')}
            </ActionButton>
          </>
        )}
        {!hubOpen && pillar === 'galleries' && galleryServiceAvailable && galleryCount > 0 && (
          <GatedButton
            available={canSend}
            className="button button--primary"
            data-testid="galleries-new-button"
            onClick={() => appActions().openSendDialog('auto')}
          >
            {t('galleries.new')}
          </GatedButton>
        )}
        <div className="topbar__slot" id="topbar-right-slot" />
        {menu ? (
          <menu.MoreMenu
            openAtStart={askedOpen}
            hubOpen={hubOpen}
            narrow={narrow}
            galleriesConfigured={galleriesConfigured}
            pillar={pillar}
            sessionOpen={sessionOpen}
            canSend={canSend}
            noticeCount={noticeCount}
            language={language}
            openHub={openHub}
          />
        ) : (
          <button
            type="button"
            className="icon-button"
            data-testid="topbar-more"
            aria-label={t('titlebar.more')}
            aria-haspopup="menu"
            aria-expanded={false}
            onClick={() => {
              setAskedOpen(true);
              moreMenuPart.call(() => undefined);
            }}
          >
            <MoreIcon />
          </button>
        )}
      </div>
    </header>
  );
}
