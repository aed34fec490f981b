// The project menu in the toolbar's document slot (title and saved state, New, Open, the
// recent projects, Save, Save As, Snapshots, the album's entries, Collect Photos, Import Client
// Reply, Relink) and the recent-projects dialog.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { createPortal } from 'react-dom';
import { actionManager, useActionAvailable } from '../../commands/actionManager';
import { formatDate, formatTime, useT } from '../../i18n';
import { saveDocument } from '../../state/dialogs/saveGuard';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { notYetProps } from '../../components/actions/Gated';
import { failureMessage } from '../../state/notices/errorText';
import { openByPath } from '../../state/project/projectFlows';
import { showOpenedAlbum } from '../../state/welcome/flows';
import { AlbumMenuItems } from './AlbumMenuItems';
import { openWithDialog, removeRecent } from '../../state/project/projectShell';
import { projectDialogs, useProjectDialogStore, useProjectStore } from '../../state/project/projectStore';
import { folderHints, loadRecentProjects } from '../../state/project/recentProjects';
import { Button } from '../../components/actions/Button';

const RECENT_IN_MENU = 8;

function useStatusText(): [string, 'unsaved' | 'saved' | 'untitled'] {
  const t = useT();
  const dirty = useProjectStore((s) => s.isDirty);
  const savedAt = useProjectStore((s) => s.lastSavedAt);
  const progress = useProjectDialogStore((s) => s.progressMessage);
  const state = dirty ? 'unsaved' : savedAt ? 'saved' : 'untitled';
  const text =
    progress ??
    (dirty
      ? t('project.toolbar.unsaved')
      : savedAt
        ? t('project.toolbar.savedAt', { time: formatTime(savedAt) })
        : t('project.toolbar.untitled'));
  return [text, state];
}

function ProjectMenu() {
  const t = useT();
  const title = useProjectStore((s) => s.currentProjectTitle);
  const recent = useProjectStore((s) => s.recentProjects);
  const missing = useProjectStore((s) => s.missingFiles.length);
  const [status, state] = useStatusText();
  const collect = useActionAvailable('file.collectOriginals');
  const importReply = useActionAvailable('file.importClientReply');
  const hints = folderHints(recent.slice(0, RECENT_IN_MENU));
  const open = (path: string) => void openByPath(path).catch(() => undefined);
  return (
    <DropdownMenu.Root onOpenChange={(next) => next && void loadRecentProjects().catch(() => undefined)}>
      <DropdownMenu.Trigger asChild>
        <Button look="quiet" data-testid="project-menu-trigger" aria-label={`${title} — ${status}`} title={`${title} — ${status}`}>
          <span className="project-status-dot" data-testid="project-status-badge" data-state={state} />
          <span data-testid="project-title">{title}</span>
        </Button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          className="menu"
          data-testid="project-menu"
          aria-label={t('project.toolbar.menuLabel')}
          align="start"
          sideOffset={4}
        >
          <DropdownMenu.Label className="menu__label" data-testid="project-menu-status">
            {status}
          </DropdownMenu.Label>
          <DropdownMenu.Item
            className="menu__item"
            data-testid="project-new"
            onSelect={() => void actionManager.run('file.newAlbum', 'ui')}
          >
            {t('project.menu.new')}
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu__item"
            data-testid="project-open"
            onSelect={() => void openWithDialog().catch(() => undefined)}
          >
            {t('project.menu.open')}
          </DropdownMenu.Item>
          <DropdownMenu.Sub>
            <DropdownMenu.SubTrigger className="menu__item" data-testid="project-recent">
              {t('project.toolbar.recent')}
            </DropdownMenu.SubTrigger>
            <DropdownMenu.Portal>
              <DropdownMenu.SubContent className="menu" data-testid="project-recent-submenu">
                {recent.length === 0 ? (
                  <DropdownMenu.Item className="menu__item" disabled data-testid="project-recent-empty">
                    {t('project.recent.none')}
                  </DropdownMenu.Item>
                ) : (
                  recent.slice(0, RECENT_IN_MENU).map((entry, i) => (
                    <DropdownMenu.Item
                      key={entry.path}
                      className="menu__item"
                      data-testid={`project-recent-item-${i}`}
                      onSelect={() => open(entry.path)}
                    >
                      <span>{entry.title}</span>
                      {hints[i] && <small className="menu__hint">{hints[i]}</small>}
                    </DropdownMenu.Item>
                  ))
                )}
                <DropdownMenu.Separator className="menu__separator" />
                <DropdownMenu.Item
                  className="menu__item"
                  data-testid="project-recent-all"
                  onSelect={() => projectDialogs.openDialog('recent')}
                >
                  {t('project.recent.showAll')}
                </DropdownMenu.Item>
              </DropdownMenu.SubContent>
            </DropdownMenu.Portal>
          </DropdownMenu.Sub>
          <DropdownMenu.Item className="menu__item" data-testid="project-save" onSelect={() => void saveDocument()}>
            {t('project.menu.save')}
          </DropdownMenu.Item>
          <DropdownMenu.Item className="menu__item" data-testid="project-save-as" onSelect={() => projectDialogs.openDialog('save_as')}>
            {t('project.menu.saveAs')}
          </DropdownMenu.Item>
          <DropdownMenu.Separator className="menu__separator" />
          <DropdownMenu.Item className="menu__item" data-testid="project-snapshots" onSelect={() => projectDialogs.openDialog('snapshots')}>
            {t('project.snapshots.title')}
          </DropdownMenu.Item>
          <AlbumMenuItems />
          <DropdownMenu.Separator className="menu__separator" />
          <DropdownMenu.Item
            className="menu__item"
            data-testid="project-collect"
            disabled={!collect}
            {...(collect ? {} : notYetProps(t))}
            onSelect={() => void actionManager.run('file.collectOriginals', 'ui')}
          >
            {t('project.toolbar.collect')}
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu__item"
            data-testid="project-import-reply"
            disabled={!importReply}
            {...(importReply ? {} : notYetProps(t))}
            onSelect={() => void actionManager.run('file.importClientReply', 'ui')}
          >
            {t('clientNotes.import.menu')}
          </DropdownMenu.Item>
          <DropdownMenu.Item
            className="menu__item"
            data-testid="project-relink"
            disabled={missing === 0}
            onSelect={() => projectDialogs.openDialog('relink')}
          >
            {t('project.relink.title')}
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

/** The recent-projects dialog: every entry, with its folder hint, path and date. */
export function RecentProjectsDialog() {
  const t = useT();
  const entries = useProjectStore((s) => s.recentProjects);
  const [state, setState] = useState<{ loading: boolean; error: string | null }>({ loading: true, error: null });
  useEffect(() => {
    loadRecentProjects().then(
      () => setState({ loading: false, error: null }),
      (e) => setState({ loading: false, error: failureMessage(e) }),
    );
  }, []);
  const hints = folderHints(entries);
  const close = () => projectDialogs.closeDialog();
  return (
    <DialogFrame
      open
      kind="panel"
      size="md"
      title={t('project.recent.title')}
      testId="recent-projects"
      onClose={close}
      footer={<Button onClick={close}>{t('project.recent.close')}</Button>}
    >
      {state.error && (
        <p className="banner banner--error" role="alert">
          {state.error}
        </p>
      )}
      {state.loading ? (
        <p className="empty-note">{t('common.loading')}</p>
      ) : entries.length === 0 ? (
        <p className="empty-note">{t('project.recent.empty')}</p>
      ) : (
        <ul className="snapshot-list">
          {entries.map((entry, i) => {
            const opened = Date.parse(entry.lastOpenedIso);
            return (
              <li key={entry.path} className="snapshot-row">
                <Button
                  look="quiet"
                  data-testid="recent-project-open"
                  onClick={() => {
                    close();
                    void openByPath(entry.path).then(showOpenedAlbum, () => undefined);
                  }}
                >
                  <strong>{entry.title}</strong>
                  <small>{[hints[i], entry.path].filter(Boolean).join(' · ')}</small>
                </Button>
                <span>{Number.isFinite(opened) ? formatDate(opened, { year: 'numeric', month: 'short', day: 'numeric' }) : ''}</span>
                <Button
                  small
                  aria-label={`${t('project.recent.remove')} ${entry.title}`}
                  onClick={() => void removeRecent(entry.path).catch((e) => setState({ loading: false, error: failureMessage(e) }))}
                >
                  ×
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </DialogFrame>
  );
}

const SLOT_ID = 'topbar-document-menu';

// The toolbar shows its document slot only in the album studio with the home page closed.
function subscribeToSlot(changed: () => void): () => void {
  const observer = new MutationObserver(changed);
  observer.observe(document.body, { childList: true, subtree: true });
  return () => observer.disconnect();
}

/** Puts the project menu into the toolbar's document slot while the slot is shown. */
export function ProjectMenuSlot() {
  const target = useSyncExternalStore(
    subscribeToSlot,
    () => document.getElementById(SLOT_ID),
    () => null,
  );
  return target ? createPortal(<ProjectMenu />, target) : null;
}
