// What the page itself shows of the settings (its language, theme and photo surround), and the
// hand-over between the start-up's load of the settings (bootstrap.ts, in the first frame) and
// the settings store (preferencesStore.ts), which loads after it: the store starts from the
// document the start-up loaded and hears of each later one here, the start-up hears here of
// what the store stored, and the settings dialog is opened through here once the store is in.
import type { PreferencesDocument } from '../../bridge';
import { isKnownLanguage } from '../../i18n';

/** The theme the page shows: "system" follows the desktop's light or dark preference. */
export function shownTheme(theme: unknown): 'light' | 'dark' {
  if (theme === 'system') return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: light)').matches ? 'light' : 'dark';
  return theme === 'light' ? 'light' : 'dark';
}

/** The photo surrounds a document may choose; anything else reads as "auto". */
export const PHOTO_SURROUNDS = ['auto', 'dark', 'mid', 'light'] as const;
const SURROUNDS: readonly unknown[] = PHOTO_SURROUNDS;

/** Sets the page's language, theme and photo surround from a document's general section. */
export function applyPageSettings(general: { language?: unknown; theme?: unknown; photoSurround?: unknown }): void {
  const root = typeof document !== 'undefined' ? document.documentElement : null;
  if (!root) return;
  root.lang = isKnownLanguage(general.language) ? general.language : 'en';
  root.setAttribute('data-theme', shownTheme(general.theme ?? 'dark'));
  root.setAttribute('data-photo-surround', SURROUNDS.includes(general.photoSurround) ? String(general.photoSurround) : 'auto');
}

type DocumentListener = (document: PreferencesDocument) => void;

let latest: PreferencesDocument | null = null;
const documentListeners = new Set<DocumentListener>();
let storedListener: DocumentListener | null = null;

/** The start-up loaded or stored `document`: the settings store, when it is in, shows it. */
export function publishSettingsDocument(document: PreferencesDocument): void {
  latest = document;
  for (const listener of [...documentListeners]) listener(document);
}

/** The document the start-up last loaded or stored; null before the settings have loaded. */
export function latestSettingsDocument(): PreferencesDocument | null {
  return latest;
}

/** Hears of each document the start-up publishes from here on. */
export function onSettingsDocument(listener: DocumentListener): () => void {
  documentListeners.add(listener);
  return () => documentListeners.delete(listener);
}

/** The start-up hears of every document the native side stored through the settings store. */
export function onStoredPreferences(listener: DocumentListener): void {
  storedListener = listener;
}

export function noteStoredPreferences(document: PreferencesDocument): void {
  storedListener?.(document);
}

export interface SettingsDialogLink {
  open(tab: string | null): void;
  close(): Promise<void>;
  isOpen(): boolean;
}

let dialog: SettingsDialogLink | null = null;

/** The settings store offers its dialog as it is evaluated. */
export function provideSettingsDialog(link: SettingsDialogLink): void {
  dialog = link;
}

/** The settings dialog, once the store is in. */
export function settingsDialog(): SettingsDialogLink | null {
  return dialog;
}
