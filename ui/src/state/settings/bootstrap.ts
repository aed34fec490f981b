// Loads the photographer's settings once at start and applies what the frame needs of them:
// the interface language, the getting-started flags and whether the file loaded cleanly.
// Writes go back through set_preferences, which refuses an invalid document as a whole and
// replies the document as stored; changes are written one after the other, each on top of
// the document the previous write stored.
import { invoke, isInShell, type PreferencesDocument } from '../../bridge';
import { applyPreferredLanguage } from '../../i18n';
import { provideActions, provideFacts } from '../world/appWorld';
import { noticePartFailure } from '../world/lazyPart';
import { takeEarlyPreferencesRead } from './earlyRead';
import { applyPageSettings, onStoredPreferences, publishSettingsDocument, settingsDialog, type SettingsDialogLink } from './pageSettings';

let current: PreferencesDocument | null = null;

/** The settings document as last loaded or stored; null before it loads. */
export function currentPreferences(): PreferencesDocument | null {
  return current;
}
let writes: Promise<void> = Promise.resolve();
// A language chosen while the settings file is still loading: the loaded document must not
// put the screen back, and the change is written once the document is there.
let chosenBeforeLoad: string | null = null;

// The settings dialog's store shows what was loaded, and what it stores becomes the base of
// the changes written here, so neither side writes over the other's changes.
onStoredPreferences((document) => {
  current = document;
});

// The settings store, and with it the dialog, comes after the first frame; a dialog asked
// for before then opens once it is in, and later asks wait their turn.
let dialogTurn: Promise<void> | null = null;
function withSettingsDialog(work: (dialog: SettingsDialogLink) => void): void {
  const dialog = settingsDialog();
  if (dialog && !dialogTurn) {
    work(dialog);
    return;
  }
  const turn = (dialogTurn ?? import('./preferencesStore').then(() => undefined)).then(() => {
    const loaded = settingsDialog();
    if (loaded) work(loaded);
  });
  dialogTurn = turn;
  void turn.then(
    () => {
      if (dialogTurn === turn) dialogTurn = null;
    },
    () => {
      if (dialogTurn === turn) dialogTurn = null;
      noticePartFailure();
    },
  );
}

function publish(document: PreferencesDocument, warning?: string | null): void {
  current = document;
  publishSettingsDocument(document);
  applyPageSettings(document.general);
  applyPreferredLanguage(chosenBeforeLoad ?? document.general.language);
  provideFacts({
    preferencesLoaded: true,
    preferencesWarning: Boolean(warning),
    gettingStarted: document.gettingStarted,
    units: document.general.units === 'inch' ? 'inch' : 'cm',
  });
}

/** Queues a change; a refused write leaves the stored document and the screen as they were. */
function update(change: (document: PreferencesDocument) => PreferencesDocument): Promise<void> {
  const write = async () => {
    if (!current || !isInShell()) return;
    const stored = await invoke('set_preferences', { preferences: change(current) });
    chosenBeforeLoad = null;
    publish(stored);
  };
  writes = writes.then(write, write);
  return writes;
}

export async function loadPreferencesAtStart(): Promise<void> {
  current = null;
  chosenBeforeLoad = null;
  provideActions({
    openSettings: (page) => withSettingsDialog((dialog) => dialog.open(page ?? null)),
    closeSettings: () => withSettingsDialog((dialog) => void dialog.close()),
    setLanguagePreference: (code: string) => {
      applyPreferredLanguage(code);
      if (!current) chosenBeforeLoad = code;
      void update((document) => ({ ...document, general: { ...document.general, language: code } })).catch(() => {
        // Refused: the screen goes back to the stored language.
        chosenBeforeLoad = null;
        if (current) applyPreferredLanguage(current.general.language);
      });
    },
    setPreference: (group, patch) => {
      void update((document) => ({ ...document, [group]: { ...document[group], ...patch } })).catch(() => {});
    },
  });
  provideFacts({ settingsOpen: settingsDialog()?.isOpen() ?? false });
  if (!isInShell()) {
    provideFacts({ preferencesLoaded: true });
    return;
  }
  // Changes asked for while the file loads are written after it, on top of what it holds.
  const load = (async () => {
    try {
      const loaded = await (takeEarlyPreferencesRead() ?? invoke('get_preferences'));
      publish(loaded.preferences, loaded.warning);
    } catch {
      // The frame still opens; the settings screens report the file's problem.
      provideFacts({ preferencesLoaded: true, preferencesWarning: true });
    }
  })();
  writes = load;
  await load;
}
