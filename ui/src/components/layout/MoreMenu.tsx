// The top bar's "more" menu: its own part of the bundle, as the menu widgets it is built of are
// not drawn before it is opened. The top bar shows a stand-in button until this has loaded.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import type { ReactNode } from 'react';
import { MoreHorizontal } from 'lucide-react';
import { isBeta, useT } from '../../i18n';
import { useNoticeLog } from '../../state/notices/noticeLog';
import { appActions } from '../../state/world/appWorld';
import type { Pillar } from '../../state/studio/studioStore';
import { actionManager, useActionAvailable } from '../../commands/actionManager';
import { actionChordText, type ActionId } from '../../commands/actions';
import { notYetProps } from '../actions/Gated';

/** An entry of the "more" menu that runs an action; disabled with a tooltip until it is there. */
function ActionItem({ id, testId, children }: { id: ActionId; testId: string; children: ReactNode }) {
  const t = useT();
  const available = useActionAvailable(id);
  return (
    <DropdownMenu.Item
      className="menu__item"
      data-testid={testId}
      disabled={!available}
      {...(available ? {} : notYetProps(t))}
      onSelect={() => void actionManager.run(id, 'ui')}
    >
      {children}
    </DropdownMenu.Item>
  );
}

export interface MoreMenuProps {
  hubOpen: boolean;
  narrow: boolean;
  galleriesConfigured: boolean;
  pillar: Pillar;
  sessionOpen: boolean;
  canSend: boolean;
  noticeCount: number;
  language: string;
  openHub: () => void;
  /** Opens the menu as it mounts: the stand-in button was pressed before the part had loaded. */
  openAtStart: boolean;
}

export function MoreMenu({
  hubOpen,
  narrow,
  galleriesConfigured,
  pillar,
  sessionOpen,
  canSend,
  noticeCount,
  language,
  openHub,
  openAtStart,
}: MoreMenuProps) {
  const t = useT();
  return (
    <DropdownMenu.Root modal={false} defaultOpen={openAtStart}>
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
              disabled={!canSend}
              {...(canSend ? {} : notYetProps(t))}
              onSelect={() => appActions().openSendDialog('album')}
            >
              {t('shell.sendForApproval')}
            </DropdownMenu.Item>
          )}
          {narrow && galleriesConfigured && !hubOpen && pillar === 'cull' && sessionOpen && (
            <DropdownMenu.Item
              className="menu__item"
              data-testid="topbar-more-send-client"
              disabled={!canSend}
              {...(canSend ? {} : notYetProps(t))}
              onSelect={() => {
                void appActions()
                  .saveCullMarks()
                  .then(() => appActions().openSendDialog('cull'));
              }}
            >
              {t('shell.sendToClient')}
            </DropdownMenu.Item>
          )}
          <ActionItem id="app.preferences" testId="topbar-more-preferences">
            <span>{t('preferences.title')}</span>
            <kbd className="menu__key">{actionChordText('app.preferences')}</kbd>
          </ActionItem>
          <ActionItem id="help.shortcuts" testId="topbar-more-shortcuts">
            <span>{t('shortcuts.title')}</span>
            <kbd className="menu__key">{actionChordText('help.shortcuts')}</kbd>
          </ActionItem>
          <ActionItem id="app.account" testId="topbar-more-account">
            {t('shell.account')}
          </ActionItem>
          {!hubOpen && pillar === 'album' && (
            <DropdownMenu.Item
              className="menu__item"
              data-testid="topbar-more-notices"
              onSelect={() => useNoticeLog.getState().setOpen(true)}
            >
              {t('ws.noticeLog.count', { count: noticeCount })}
            </DropdownMenu.Item>
          )}
          <DropdownMenu.Separator className="menu__separator" />
          <ActionItem id="help.quickTour" testId="toolbar-overflow-tour">
            {t('tour.help')}
          </ActionItem>
          <ActionItem id="help.diagnostics" testId="topbar-more-diagnostics">
            {t('diagnostics.title')}
          </ActionItem>
          {isBeta(language) && (
            <ActionItem id="help.reportTranslation" testId="topbar-more-report-translation">
              {t('shell.more.reportTranslation')}
            </ActionItem>
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
