// The external editor row: the editors found on this computer, an entry picked by hand (kept
// as an extra option while it is not among them) and the system default viewer. The shown
// value is the editor Ctrl+E uses; "automatic" is not offered once something else is chosen.
import { useEffect, useState } from 'react';
import { isInShell } from '../../bridge';
import { useT } from '../../i18n';
import { actionChordText } from '../../commands/actions';
import { preferencesStore, usePreferences, type Preferences } from '../../state/settings/preferencesStore';
import {
  activeEditor,
  editorSetting,
  loadDetectedEditors,
  pickEditorApp,
  useDetectedEditors,
  type EditorSetting,
} from '../../state/library/externalEditor';
import { Button } from '../../components/actions/Button';

const SYSTEM_DEFAULT = 'system_default';

/** The row's hint: which editor Ctrl+E opens, or what the choice is for. */
export function useEditorHint(): string {
  const t = useT();
  const detected = useDetectedEditors((s) => s.detected);
  const setting = usePreferences((s) => s.preferences.integrations?.externalEditor);
  const active = activeEditor(editorSetting(setting), detected);
  const chord = actionChordText('item.editExternal') ?? '';
  return active
    ? t('settings.integrations.detected', { app: active.displayName, chord })
    : t('preferences.integrations.editorHint', { chord });
}

export function EditorChoice({ p }: { p: Preferences }) {
  const t = useT();
  const shell = isInShell();
  const detected = useDetectedEditors((s) => s.detected);
  const [refused, setRefused] = useState(false);
  useEffect(() => void loadDetectedEditors(), []);
  const current = editorSetting(p.integrations.externalEditor);
  const apps = detected.map((e) => ({ appPath: e.appPath, bundleId: e.bundleId, displayName: e.displayName }));
  if (current.kind === 'app' && !apps.some((e) => e.appPath === current.appPath)) apps.push(current);
  const active = activeEditor(current, detected);
  const value = active ? `app:${active.appPath}` : SYSTEM_DEFAULT;
  const set = (editor: EditorSetting) => preferencesStore.change((d) => void (d.integrations.externalEditor = editor as never));
  const onSelect = (next: string) => {
    if (next === SYSTEM_DEFAULT) return set({ kind: 'system_default' });
    const app = apps.find((e) => `app:${e.appPath}` === next);
    if (app) set({ kind: 'app', appPath: app.appPath, bundleId: app.bundleId, displayName: app.displayName });
  };
  const choose = async () => {
    setRefused(false);
    const picked = await pickEditorApp();
    if (picked === 'refused') setRefused(true);
    else if (picked) set({ kind: 'app', appPath: picked.appPath, bundleId: picked.bundleId, displayName: picked.displayName });
  };
  return (
    <div className="settings-editor-choice">
      <select
        data-testid="preferences-editor"
        aria-label={t('preferences.integrations.editor')}
        disabled={!shell}
        title={shell ? undefined : t('shell.notYet')}
        value={value}
        onChange={(event) => onSelect(event.target.value)}
      >
        {apps.map((e) => (
          <option key={e.appPath} value={`app:${e.appPath}`}>
            {e.displayName}
          </option>
        ))}
        <option value={SYSTEM_DEFAULT}>{t('preferences.integrations.systemDefault')}</option>
      </select>
      <Button
        small
        data-testid="preferences-editor-choose"
        disabled={!shell}
        title={shell ? undefined : t('shell.notYet')}
        onClick={() => void choose()}
      >
        {t('preferences.integrations.choose')}
      </Button>
      {refused && (
        <p role="alert" className="settings-error" data-testid="preferences-editor-error">
          {t('error.externalEditor.not_found')}
        </p>
      )}
    </div>
  );
}
