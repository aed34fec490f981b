// Loads the photographer's settings once at start and applies what the frame needs of them:
// the interface language, the getting-started flags and whether the file loaded cleanly.
// Writes go back through set_preferences, which refuses an invalid document as a whole.
import { invoke, isInShell } from '../bridge';
import { applyPreferredLanguage } from '../i18n';
import { provideActions, provideFacts, type GettingStartedFlags } from '../commands/appWorld';

interface PreferencesReply {
  preferences: PreferencesDocument;
  warning?: string | null;
}

interface PreferencesDocument {
  general: { language: string; units?: string } & Record<string, unknown>;
  gettingStarted: GettingStartedFlags;
  [section: string]: unknown;
}

let current: PreferencesDocument | null = null;

function publish(reply: PreferencesReply): void {
  current = reply.preferences;
  applyPreferredLanguage(reply.preferences.general.language);
  provideFacts({
    preferencesLoaded: true,
    preferencesWarning: Boolean(reply.warning),
    gettingStarted: reply.preferences.gettingStarted,
    units: reply.preferences.general.units === 'inch' ? 'inch' : 'cm',
  });
}

async function update(change: (document: PreferencesDocument) => PreferencesDocument): Promise<void> {
  if (!current || !isInShell()) return;
  const reply = await invoke<PreferencesReply>('set_preferences', { preferences: change(current) });
  publish(reply);
}

export async function loadPreferencesAtStart(): Promise<void> {
  provideActions({
    setLanguagePreference: (code: string) => {
      applyPreferredLanguage(code);
      void update((document) => ({ ...document, general: { ...document.general, language: code } })).catch(() => {});
    },
    setPreference: (group, patch) => {
      void update((document) => ({ ...document, [group]: { ...document.gettingStarted, ...patch } })).catch(() => {});
    },
  });
  if (!isInShell()) {
    provideFacts({ preferencesLoaded: true });
    return;
  }
  try {
    publish(await invoke<PreferencesReply>('get_preferences'));
  } catch {
    // The frame still opens; the settings screens report the file's problem.
    provideFacts({ preferencesLoaded: true, preferencesWarning: true });
  }
}
