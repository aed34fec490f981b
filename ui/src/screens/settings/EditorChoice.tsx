// The external editor row: automatic, the desktop's default application, an installed
// editor that was found, or a desktop entry picked by hand (checked by the native side).
import { useEffect, useState } from 'react';
import { invoke, isInShell, openOneDialog } from '../../bridge';
import type { DetectedEditor } from '../../bridge';
import { useT } from '../../i18n';
import { preferencesStore, type Preferences } from '../../state/settings/preferencesStore';
import { liveSyncStatus } from '../../state/library/liveSyncStatus';

type Editor = { kind: 'auto' } | { kind: 'system_default' } | { kind: 'app'; appPath: string; bundleId: string; displayName: string };

export function EditorChoice({ p }: { p: Preferences }) {
  const t = useT();
  const shell = isInShell();
  const [found, setFound] = useState<DetectedEditor[]>([]);
  useEffect(() => {
    if (!shell) return;
    void invoke('detect_installed_editors')
      .then(setFound)
      .catch(() => setFound([]));
  }, [shell]);
  const current = (p.integrations.externalEditor ?? { kind: 'auto' }) as Editor;
  const apps = [...found];
  if (current.kind === 'app' && !apps.some((e) => e.appPath === current.appPath)) {
    apps.push({ id: 'chosen', appPath: current.appPath, bundleId: current.bundleId, displayName: current.displayName });
  }
  const value = current.kind === 'app' ? `app:${current.appPath}` : current.kind;
  const set = (editor: Editor) => preferencesStore.change((d) => void (d.integrations.externalEditor = editor as never));
  const onSelect = (next: string) => {
    if (next === 'auto' || next === 'system_default') return set({ kind: next });
    const app = apps.find((e) => `app:${e.appPath}` === next);
    if (app) set({ kind: 'app', appPath: app.appPath, bundleId: app.bundleId, displayName: app.displayName });
  };
  const choose = async () => {
    const path = await openOneDialog({ filters: [{ name: t('preferences.integrations.desktopEntries'), extensions: ['desktop'] }] });
    if (!path) return;
    try {
      const entry = await invoke('inspect_app_bundle', { appPath: path });
      set({ kind: 'app', ...entry });
    } catch {
      liveSyncStatus.showNotice('error', t('externalEditor.error.not_found'));
    }
  };
  return (
    <>
      <select
        data-testid="preferences-editor"
        aria-label={t('preferences.integrations.editor')}
        disabled={!shell}
        title={shell ? undefined : t('shell.notYet')}
        value={value}
        onChange={(event) => onSelect(event.target.value)}
      >
        <option value="auto">{t('preferences.integrations.auto')}</option>
        <option value="system_default">{t('preferences.integrations.systemDefault')}</option>
        {apps.map((e) => (
          <option key={e.appPath} value={`app:${e.appPath}`}>
            {e.displayName}
          </option>
        ))}
      </select>
      <button
        type="button"
        className="button button--small"
        data-testid="preferences-editor-choose"
        disabled={!shell}
        title={shell ? undefined : t('shell.notYet')}
        onClick={() => void choose()}
      >
        {t('preferences.integrations.choose')}
      </button>
    </>
  );
}
