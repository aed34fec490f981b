// The project dialogs switched by the project-dialog store (save as, snapshots, relink) and
// the folder-access dialog of the read-roots store.
import { useEffect, useRef, useState } from 'react';
import { openOneDialog, saveDialog, type SnapshotMeta } from '../../bridge';
import { formatDateTime, useT } from '../../i18n';
import { setAlbum, useAlbumDocument } from '../../state/album/documentStore';
import { PROJECT_EXTENSION } from '../../state/dialogs/saveGuard';
import { askConfirm } from '../../state/dialogs/store';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { failureMessage } from '../../state/notices/errorText';
import { applyProjectPaths } from '../../state/library/libraryStore';
import { alreadyInFile } from '../../state/project/unsavedChanges';
import {
  checkMissingFiles,
  createSnapshot,
  deleteSnapshot,
  listProjectPhotos,
  listSnapshots,
  projectSaveGeneration,
  restoreSnapshot,
} from '../../state/project/projectCommands';
import { refreshProjectLists, saveAsInitialField, submitSaveAs } from '../../state/project/projectFlows';
import { projectDialogs, projectStore, useProjectDialogStore, useProjectStore } from '../../state/project/projectStore';
import { ProjectMenuSlot, RecentProjectsDialog } from './ProjectMenu';
import { readRoots, useReadRoots } from '../../state/project/readRootsStore';
import { commonRoot, createPreviewScheduler, type PreviewRequest, type RelinkPreview } from '../../state/project/relink';
import { invoke } from '../../bridge';
import { Button } from '../../components/actions/Button';

function SaveAsDialog() {
  const t = useT();
  const [field, setField] = useState(saveAsInitialField);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    const result = await submitSaveAs(field);
    setSaving(false);
    if (!result.saved) setError(result.error);
  };
  return (
    <DialogFrame
      open
      kind="form"
      size="md"
      title={t('project.saveAs.title')}
      testId="save-as-dialog"
      onClose={() => projectDialogs.closeDialog()}
      footer={
        <button type="submit" form="save-as-form" className="button button--primary" data-testid="project-save-as-submit" disabled={saving}>
          {saving ? t('project.toolbar.saving') : t('project.saveAs.save')}
        </button>
      }
    >
      <form
        id="save-as-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="settings-number">
          <span>{t('project.saveAs.path')}</span>
          <input
            data-testid="project-save-as-path"
            className="field--path"
            placeholder={t('project.saveAs.pathPlaceholder')}
            value={field}
            onChange={(event) => {
              // The last error was about the text that was there; a changed field clears it.
              setError(null);
              setField(event.target.value);
            }}
          />
        </label>
        <Button
          small
          data-testid="project-save-as-browse"
          onClick={async () => {
            const chosen = await saveDialog({
              title: t('project.saveDialog.title'),
              defaultPath: field,
              filters: [{ name: t('project.saveDialog.filter'), extensions: [PROJECT_EXTENSION.slice(1)] }],
            });
            if (chosen) {
              setError(null);
              setField(chosen);
            }
          }}
        >
          {t('project.saveAs.browse')}
        </Button>
        {error && (
          <p className="banner banner--error" role="alert" data-testid="project-save-as-error">
            {error}
          </p>
        )}
      </form>
    </DialogFrame>
  );
}

function snapshotMeta(snapshot: SnapshotMeta & { spreadCount?: number }, t: ReturnType<typeof useT>): string {
  const date = Number.isFinite(Date.parse(snapshot.createdAtIso)) ? formatDateTime(snapshot.createdAtIso) : '';
  return typeof snapshot.spreadCount === 'number' ? t('project.snapshots.meta', { date, count: snapshot.spreadCount }) : date;
}

function SnapshotsPanel() {
  const t = useT();
  const path = useProjectStore((s) => s.currentProjectPath);
  const snapshots = useProjectStore((s) => s.snapshots);
  const albumName = useAlbumDocument((s) => s.album.settings.name);
  const [label, setLabel] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!path) return;
    let live = true;
    listSnapshots(path).then(
      (list) => live && projectStore.setSnapshots(list),
      (e) => live && setError(failureMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [path]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(failureMessage(e));
    } finally {
      setBusy(false);
      projectDialogs.setProgress(null);
    }
  };
  const create = () =>
    run(async () => {
      if (!path) throw new Error(t('project.relink.noProject'));
      await createSnapshot(path, label.trim() || t('project.snapshots.defaultLabel'), useAlbumDocument.getState().album);
      projectStore.setSnapshots(await listSnapshots(path));
      setLabel('');
    });
  const restore = async (snapshot: SnapshotMeta) => {
    if (!path) return;
    const before = t('project.snapshots.beforeRestoreLabel');
    const confirmed = await askConfirm({
      title: t('project.snapshots.restoreTitle'),
      message: t('project.snapshots.restoreMessage', { label: snapshot.label, before }),
      confirmLabel: t('project.snapshots.restoreConfirm'),
      cancelLabel: t('common.cancel'),
    });
    if (!confirmed) return;
    await run(async () => {
      projectDialogs.setProgress(t('project.snapshots.restoring'));
      const restored = setAlbum(await restoreSnapshot(path, snapshot.id, useAlbumDocument.getState().album, before));
      projectStore.setSaveGeneration(await projectSaveGeneration(path).catch(() => null));
      projectStore.openDocument(restored, path, restored.settings.name);
      projectStore.recordSnapshotRestore(restored, snapshot.label);
      await refreshProjectLists(path);
    });
  };
  const remove = async (snapshot: SnapshotMeta) => {
    if (!path) return;
    const confirmed = await askConfirm({
      title: t('project.snapshots.deleteTitle'),
      message: t('project.snapshots.deleteMessage', { label: snapshot.label }),
      confirmLabel: t('project.snapshots.deleteConfirm'),
      cancelLabel: t('common.cancel'),
    });
    if (!confirmed) return;
    await run(async () => {
      await deleteSnapshot(path, snapshot.id);
      projectStore.setSnapshots(await listSnapshots(path));
    });
  };
  return (
    <DialogFrame
      open
      kind="panel"
      size="md"
      title={
        <>
          {t('project.snapshots.title')} <small>{albumName}</small>
        </>
      }
      testId="snapshots-panel"
      onClose={() => projectDialogs.closeDialog()}
      footer={
        <Button data-testid="snapshots-close" onClick={() => projectDialogs.closeDialog()}>
          {t('project.snapshots.close')}
        </Button>
      }
    >
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <label className="settings-number">
          <span>{t('project.snapshots.label')}</span>
          <input
            data-testid="snapshot-label"
            placeholder={t('project.snapshots.defaultLabel')}
            value={label}
            onChange={(event) => setLabel(event.target.value)}
          />
        </label>
        <button type="submit" className="button" data-testid="snapshot-create" disabled={busy || !path}>
          {t('project.snapshots.create')}
        </button>
      </form>
      {error && (
        <p className="banner banner--error" role="alert" data-testid="snapshots-error">
          {error}
        </p>
      )}
      {snapshots.length === 0 ? (
        <p className="empty-note" data-testid="snapshots-empty">
          {t('project.snapshots.empty')}
        </p>
      ) : (
        <ul className="snapshot-list">
          {snapshots.map((s) => (
            <li key={s.id} className="snapshot-row">
              <strong>{s.label}</strong>
              <span data-testid={`snapshot-meta-${s.id}`}>{snapshotMeta(s, t)}</span>
              <Button small data-testid={`snapshot-restore-${s.id}`} disabled={busy} onClick={() => void restore(s)}>
                {t('project.snapshots.restore')}
              </Button>
              <Button small look="danger" data-testid={`snapshot-delete-${s.id}`} disabled={busy} onClick={() => void remove(s)}>
                {t('project.snapshots.delete')}
              </Button>
            </li>
          ))}
        </ul>
      )}
    </DialogFrame>
  );
}

function RelinkWizard() {
  const t = useT();
  const path = useProjectStore((s) => s.currentProjectPath);
  const missing = useProjectStore((s) => s.missingFiles);
  const [oldRoot, setOldRoot] = useState(() => commonRoot(projectStore.get().missingFiles));
  const [newRoot, setNewRoot] = useState('');
  const [counting, setCounting] = useState(false);
  const [preview, setPreview] = useState<{ request: PreviewRequest; preview: RelinkPreview } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [report, setReport] = useState<{ updated: number; missing: number; ambiguous: string[] } | null>(null);
  const [running, setRunning] = useState(false);
  const scheduler = useRef(
    createPreviewScheduler(
      () => setCounting(true),
      (request, answer) => {
        setCounting(false);
        setPreview({ request, preview: answer });
      },
      (e) => {
        setCounting(false);
        setError(failureMessage(e));
      },
    ),
  );
  useEffect(() => {
    const s = scheduler.current;
    s.change(path ? { path, oldRoot: oldRoot.trim(), newRoot: newRoot.trim() } : null);
    return () => s.cancel();
  }, [path, oldRoot, newRoot]);

  const current =
    preview &&
    path &&
    preview.request.path === path &&
    preview.request.oldRoot === oldRoot.trim() &&
    preview.request.newRoot === newRoot.trim()
      ? preview.preview
      : null;
  const pick = async (set: (value: string) => void, title: string) => {
    try {
      const folder = await openOneDialog({ directory: true, title });
      if (folder) set(folder);
    } catch (e) {
      setError(failureMessage(e));
    }
  };
  const run = async () => {
    if (!path) return setError(t('project.relink.noProject'));
    if (!oldRoot.trim() || !newRoot.trim()) return setError(t('project.error.pathRequired'));
    if (!current) return;
    setRunning(true);
    setError(null);
    projectDialogs.setProgress(t('project.relink.running'));
    try {
      const result = await invoke('relink_folder', { path, oldRoot: oldRoot.trim(), newRoot: newRoot.trim() });
      const records = await listProjectPhotos(path);
      // The relink wrote the new paths into the file already.
      alreadyInFile(() => applyProjectPaths(records));
      setReport(result);
      projectStore.setMissingFiles(await checkMissingFiles(path));
      await readRoots.refresh(path);
    } catch (e) {
      setError(failureMessage(e));
    } finally {
      setRunning(false);
      projectDialogs.setProgress(null);
    }
  };
  return (
    <DialogFrame
      open
      kind="form"
      size="md"
      title={t('project.relink.title')}
      testId="relink-wizard"
      onClose={() => projectDialogs.closeDialog()}
      footer={
        <>
          <Button data-testid="relink-cancel" onClick={() => projectDialogs.closeDialog()}>
            {t('project.relink.cancel')}
          </Button>
          <Button
            look="primary"
            data-testid="relink-run"
            disabled={running || !current || current.found === 0 || report !== null}
            onClick={() => void run()}
          >
            {running ? t('project.relink.running') : t('project.relink.run')}
          </Button>
        </>
      }
    >
      <p>{t('project.missing.message', { count: missing.length })}</p>
      {(
        [
          ['relink-old-root', 'project.relink.oldRoot', 'project.relink.oldRootPlaceholder', oldRoot, setOldRoot],
          ['relink-new-root', 'project.relink.newRoot', 'project.relink.newRootPlaceholder', newRoot, setNewRoot],
        ] as const
      ).map(([id, labelKey, placeholderKey, value, set]) => (
        <div key={id} className="relink-field">
          <label className="settings-number">
            <span>{t(labelKey)}</span>
            <input
              data-testid={id}
              placeholder={t(placeholderKey)}
              value={value}
              onChange={(event) => {
                // A changed field hides the last report and error; a new preview follows.
                setError(null);
                setReport(null);
                set(event.target.value);
              }}
            />
          </label>
          <Button small onClick={() => void pick(set, t(labelKey))}>
            {t('project.relink.choose')}
          </Button>
        </div>
      ))}
      {error && (
        <p className="banner banner--error" role="alert" data-testid="relink-error">
          {error}
        </p>
      )}
      {counting && !current && <p data-testid="relink-counting">{t('project.relink.counting')}</p>}
      {current && !report && (
        <div data-testid="relink-preview" data-found={current.found} data-total={current.total}>
          <p>{t('project.relink.previewFound', { found: current.found, total: current.total })}</p>
          {current.notFound.length > 0 && (
            <details className="relink-names" data-testid="relink-preview-missing">
              <summary>{t('project.relink.previewMissing', { count: current.notFound.length })}</summary>
              <ul>
                {current.notFound.map((name, i) => (
                  <li key={`${i}-${name}`}>{name}</li>
                ))}
              </ul>
            </details>
          )}
        </div>
      )}
      {report && (
        <div data-testid="relink-report">
          <p>
            {t('project.relink.result', { count: report.updated, missing: report.missing })}
            {report.ambiguous.length > 0 && ` ${t('project.relink.ambiguous', { count: report.ambiguous.length })}`}
          </p>
          {report.ambiguous.length > 0 && (
            <ul className="relink-names" data-testid="relink-report-ambiguous">
              {report.ambiguous.map((path) => (
                <li key={path}>{path}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </DialogFrame>
  );
}

function ReadRootsDialog() {
  const t = useT();
  const open = useReadRoots((s) => s.isDialogOpen);
  const pending = useReadRoots((s) => s.pending);
  const working = useReadRoots((s) => s.isWorking);
  const error = useReadRoots((s) => s.error);
  const projectPath = useReadRoots((s) => s.projectPath);
  const grantable = pending ? pending.folders.filter((f) => f.grantable).map((f) => f.path) : [];
  const [selected, setSelected] = useState<string[] | null>(null);
  const [seen, setSeen] = useState(pending);
  if (seen !== pending) {
    setSeen(pending);
    setSelected(null);
  }
  const chosen = selected ?? grantable;
  if (!open || !pending) return null;
  return (
    <DialogFrame
      open
      kind="confirm"
      size="md"
      title={t('project.readRoots.title')}
      testId="read-roots-dialog"
      onClose={() => readRoots.closeDialog()}
      footer={
        <>
          <Button data-testid="read-roots-not-now" onClick={() => void readRoots.dismiss()}>
            {t('project.readRoots.notNow')}
          </Button>
          {projectPath && (
            <Button
              data-testid="read-roots-relink"
              onClick={() => {
                readRoots.closeDialog();
                projectDialogs.openDialog('relink');
              }}
            >
              {t('project.readRoots.relink')}
            </Button>
          )}
          <Button
            look="primary"
            data-testid="read-roots-allow"
            disabled={working || chosen.length === 0}
            onClick={() => void readRoots.allow(chosen)}
          >
            {working ? t('project.readRoots.working') : t('project.readRoots.allow')}
          </Button>
        </>
      }
    >
      <p data-testid="read-roots-message">{t('project.readRoots.message', { count: pending.folders.length })}</p>
      <ul data-testid="read-roots-folder-list" className="snapshot-list">
        {pending.folders.map((folder, i) => (
          <li
            key={folder.path}
            data-testid={`read-roots-folder-${i}`}
            data-grantable={folder.grantable ? 'true' : 'false'}
            className="snapshot-row"
          >
            {folder.grantable ? (
              <input
                type="checkbox"
                data-testid={`read-roots-folder-check-${i}`}
                aria-label={t('project.readRoots.allowFolder', { path: folder.path })}
                checked={chosen.includes(folder.path)}
                onChange={(event) => setSelected(event.target.checked ? [...chosen, folder.path] : chosen.filter((p) => p !== folder.path))}
              />
            ) : (
              <span data-testid={`read-roots-protected-${i}`}>{t('project.readRoots.protected')}</span>
            )}
            <code title={folder.path}>{folder.path}</code>
            <span>{t('project.readRoots.photoCount', { count: folder.photoCount })}</span>
          </li>
        ))}
      </ul>
      {error && (
        <p className="banner banner--error" role="alert">
          {error}
        </p>
      )}
    </DialogFrame>
  );
}

/** The project's dialogs, each shown while it is asked for. */
export function ProjectDialogWindows() {
  const dialog = useProjectDialogStore((s) => s.dialog);
  return (
    <>
      {dialog === 'save_as' && <SaveAsDialog />}
      {dialog === 'snapshots' && <SnapshotsPanel />}
      {dialog === 'relink' && <RelinkWizard />}
      {dialog === 'recent' && <RecentProjectsDialog />}
      <ReadRootsDialog />
    </>
  );
}

/** The project menu with the project's dialogs. */
export function ProjectDialogs() {
  return (
    <>
      <ProjectDialogWindows />
      <ProjectMenuSlot />
    </>
  );
}
