import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { ChevronLeft, Home, MoreHorizontal, Redo2, Undo2 } from 'lucide-react';
import { isBeta, useLanguage, useT } from '../../i18n';
import { useNoticeLog } from '../errors';
import { appActions, useAppFacts } from '../../commands/appWorld';
import { currentScreen } from '../../commands/menuCommands';
import { displayChord } from '../../commands/keys';
import { shortcutDisplay } from '../../commands/shortcuts';
import { useShortcutSheet } from '../../commands/shortcutSheetStore';
import { useWelcomeStore } from '../welcome/welcomeStore';
import { startTourFlow } from '../welcome/flows';
import { switchStudio, useStudioStore, type Pillar } from './studioStore';
import { useWindowWidth } from './useWindowWidth';

const BACK_CHORD = displayChord('Ctrl+[');

function backLabelKey(pillar: Pillar, cullHome: boolean, sessionOpen: boolean): string {
  if (pillar === 'galleries') return 'home.gallery.open';
  if (pillar === 'album') return 'shell.back.album';
  return cullHome || !sessionOpen ? 'shell.back.shoots' : 'shell.back.cull';
}

export function TopBar() {
  const t = useT();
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
  const closeHub = () => useWelcomeStore.getState().close();
  const openHub = () => useWelcomeStore.getState().open({ fromStudio: true });

  return (
    <header className="topbar" data-testid="project-toolbar" data-pillar={hubOpen ? 'home' : pillar}>
      <div className="topbar__side topbar__left" data-testid="topbar-left">
        {hubOpen ? (
          openedFromStudio && (
            <button
              type="button"
              className="button button--quiet"
              data-testid="home-back-to-studio"
              title={t('shell.back.title')}
              data-tip-key={BACK_CHORD}
              onClick={closeHub}
            >
              <ChevronLeft size={16} aria-hidden="true" />
              {t(backLabelKey(pillar, cullHome, sessionOpen))}
            </button>
          )
        ) : (
          <>
            <button
              type="button"
              className="icon-button"
              data-testid="topbar-home"
              aria-label={t('welcome.menuEntry')}
              title={t('welcome.menuEntry')}
              onClick={openHub}
            >
              <Home size={16} aria-hidden="true" />
            </button>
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
                  data-tip-key={shortcutDisplay('edit.undo')}
                  disabled={!undoAvailable || layoutSession}
                  onClick={() => appActions().command('album.undo')}
                >
                  <Undo2 size={16} aria-hidden="true" />
                </button>
                <button
                  type="button"
                  className="icon-button"
                  data-testid="topbar-redo"
                  aria-label={t('ws.toolbar.redo')}
                  data-tip={t('ws.toolbar.redo')}
                  data-tip-key={shortcutDisplay('edit.redo')}
                  disabled={!redoAvailable || layoutSession}
                  onClick={() => appActions().command('album.redo')}
                >
                  <Redo2 size={16} aria-hidden="true" />
                </button>
              </>
            )}
            {pillar === 'cull' && !sessionOpen && <span className="topbar__title">{t('shell.shoots')}</span>}
            {pillar === 'galleries' && (
              <>
                <button
                  type="button"
                  className="button button--quiet"
                  data-testid="gallery-panel-close"
                  onClick={() => appActions().closeGalleries()}
                >
                  <ChevronLeft size={16} aria-hidden="true" />
                  {t(backLabelKey(studio, cullHome, sessionOpen))}
                </button>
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
            <button
              type="button"
              className="studio-switch__button"
              data-testid="studio-galleries"
              aria-current={pillar === 'galleries' ? 'page' : undefined}
              onClick={() => switchStudio('galleries')}
            >
              {t('shell.pillar.galleries')}
            </button>
          </nav>
        )}
      </div>
      <div className="topbar__side topbar__right" data-testid="topbar-right">
        {!hubOpen && pillar === 'album' && (
          <>
            {galleriesConfigured && (
              <button
                type="button"
                className="button"
                data-testid="topbar-send-approval"
                onClick={() => appActions().openSendDialog('album')}
              >
                {t('shell.sendForApproval')}
              </button>
            )}
            <button
              type="button"
              className="button button--primary"
              data-testid="topbar-export"
              title={t('export.buttonTitle')}
              onClick={() => appActions().openPrintExport()}
            >
              {t('export.button')}
            </button>
          </>
        )}
        {!hubOpen && pillar === 'galleries' && galleryServiceAvailable && galleryCount > 0 && (
          <button
            type="button"
            className="button button--primary"
            data-testid="galleries-new-button"
            onClick={() => appActions().openSendDialog('auto')}
          >
            {t('galleries.new')}
          </button>
        )}
        <div className="topbar__slot" id="topbar-right-slot" />
        <DropdownMenu.Root modal={false}>
          <DropdownMenu.Trigger asChild>
            <button type="button" className="icon-button" data-testid="topbar-more" aria-label={t('titlebar.more')}>
              <MoreHorizontal size={16} aria-hidden="true" />
            </button>
          </DropdownMenu.Trigger>
          <DropdownMenu.Portal>
            <DropdownMenu.Content className="menu" data-testid="topbar-more-menu" align="end" sideOffset={4}>
              {!hubOpen && (
                <DropdownMenu.Item className="menu__item" data-testid="project-welcome" onSelect={openHub}>
                  {t('welcome.menuEntry')}
                </DropdownMenu.Item>
              )}
              {narrow && galleriesConfigured && !hubOpen && pillar === 'album' && (
                <DropdownMenu.Item
                  className="menu__item"
                  data-testid="topbar-more-send-approval"
                  onSelect={() => appActions().openSendDialog('album')}
                >
                  {t('shell.sendForApproval')}
                </DropdownMenu.Item>
              )}
              {narrow && galleriesConfigured && !hubOpen && pillar === 'cull' && sessionOpen && (
                <DropdownMenu.Item
                  className="menu__item"
                  data-testid="topbar-more-send-client"
                  onSelect={() => {
                    void appActions()
                      .saveCullMarks()
                      .then(() => appActions().openSendDialog('cull'));
                  }}
                >
                  {t('shell.sendToClient')}
                </DropdownMenu.Item>
              )}
              <DropdownMenu.Item className="menu__item" data-testid="topbar-more-preferences" onSelect={() => appActions().openSettings()}>
                <span>{t('preferences.title')}</span>
                <kbd className="menu__key">{shortcutDisplay('file.preferences')}</kbd>
              </DropdownMenu.Item>
              <DropdownMenu.Item
                className="menu__item"
                data-testid="topbar-more-shortcuts"
                onSelect={() => useShortcutSheet.getState().setOpen(true)}
              >
                <span>{t('shortcuts.title')}</span>
                <kbd className="menu__key">{shortcutDisplay('view.cheatSheet')}</kbd>
              </DropdownMenu.Item>
              <DropdownMenu.Item className="menu__item" data-testid="topbar-more-account" onSelect={() => appActions().openSettings('account')}>
                {t('shell.account')}
              </DropdownMenu.Item>
              {!hubOpen && pillar === 'album' && (
                <DropdownMenu.Item className="menu__item" data-testid="topbar-more-notices" onSelect={() => useNoticeLog.getState().setOpen(true)}>
                  {t('ws.noticeLog.count', { count: noticeCount })}
                </DropdownMenu.Item>
              )}
              <DropdownMenu.Separator className="menu__separator" />
              <DropdownMenu.Item className="menu__item" data-testid="toolbar-overflow-tour" onSelect={() => void startTourFlow()}>
                {t('tour.help')}
              </DropdownMenu.Item>
              <DropdownMenu.Item className="menu__item" data-testid="topbar-more-diagnostics" onSelect={() => appActions().openDiagnostics()}>
                {t('diagnostics.title')}
              </DropdownMenu.Item>
              {isBeta(language) && (
                <DropdownMenu.Item
                  className="menu__item"
                  data-testid="topbar-more-report-translation"
                  onSelect={() => appActions().reportTranslation(currentScreen())}
                >
                  {t('shell.more.reportTranslation')}
                </DropdownMenu.Item>
              )}
            </DropdownMenu.Content>
          </DropdownMenu.Portal>
        </DropdownMenu.Root>
      </div>
    </header>
  );
}

