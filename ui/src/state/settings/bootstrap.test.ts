import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type PreferencesDocument } from '../../bridge';
import { getLanguage, setLanguage } from '../../i18n';
import { appActions, getFacts, resetAppWorld } from '../world/appWorld';
import { loadPreferencesAtStart } from './bootstrap';
import { readPreferencesEarly } from './earlyRead';

const document = (language: string): PreferencesDocument => ({
  general: { language, units: 'mm' },
  gettingStarted: { hidden: false, cullDone: true, galleryDone: false, albumDone: false, printDone: false },
});

/** A settings file behind the fake bridge: get_preferences reads it, set_preferences stores and replies it. */
function storedPreferences(fake: ReturnType<typeof installFakeBridge>, initial: PreferencesDocument) {
  const file = { document: initial, refuse: false };
  fake.handle('get_preferences', () => ({ preferences: file.document, path: '/p/preferences.json', created: false }));
  fake.handle('set_preferences', ({ preferences }: Record<string, unknown>) => {
    if (file.refuse) throw 'preferences.invalid: general.language';
    file.document = JSON.parse(JSON.stringify(preferences)) as PreferencesDocument;
    return file.document;
  });
  return file;
}

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

describe('preferences at start', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    resetAppWorld();
    fake = installFakeBridge();
    setLanguage('en');
  });
  afterEach(() => fake.uninstall());

  it('applies the stored language and publishes the getting-started flags', async () => {
    storedPreferences(fake, document('tr'));
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('tr');
    expect(getFacts().preferencesLoaded).toBe(true);
    expect(getFacts().gettingStarted.cullDone).toBe(true);
  });

  it('an unknown stored language falls back to English', async () => {
    setLanguage('de');
    storedPreferences(fake, document('xx'));
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('en');
  });

  it('a failed load still lets the frame open', async () => {
    fake.fail('get_preferences', 'preferences.corrupt');
    await loadPreferencesAtStart();
    expect(getFacts().preferencesLoaded).toBe(true);
    expect(getFacts().preferencesWarning).toBe(true);
  });

  it('keeps every change after the first: Turkish, then English, then a restart shows English', async () => {
    const file = storedPreferences(fake, document('en'));
    await loadPreferencesAtStart();
    appActions().setLanguagePreference('tr');
    await settle();
    appActions().setLanguagePreference('en');
    await settle();
    appActions().setPreference('gettingStarted', { hidden: true });
    await settle();
    expect(file.document.general.language).toBe('en');
    expect(file.document.gettingStarted).toMatchObject({ hidden: true, cullDone: true });
    expect(fake.callsOf('set_preferences')).toHaveLength(3);

    // A fresh page loads what was stored.
    resetAppWorld();
    setLanguage('de');
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('en');
    expect(getFacts().gettingStarted.hidden).toBe(true);
  });

  it('writes quick changes in order, each on top of the last stored document', async () => {
    const file = storedPreferences(fake, document('en'));
    await loadPreferencesAtStart();
    appActions().setLanguagePreference('fr');
    appActions().setPreference('gettingStarted', { albumDone: true });
    appActions().setLanguagePreference('ru');
    await settle();
    expect(file.document.general.language).toBe('ru');
    expect(file.document.gettingStarted.albumDone).toBe(true);
    expect(getLanguage()).toBe('ru');
  });

  it('a language chosen while the settings file is still loading is kept and stored', async () => {
    const file = storedPreferences(fake, document('en'));
    let answer: (() => void) | null = null;
    const read = new Promise<void>((resolve) => {
      answer = resolve;
    });
    fake.handle('get_preferences', async () => {
      await read;
      return { preferences: file.document, path: '/p/preferences.json', created: false };
    });
    const loading = loadPreferencesAtStart();
    appActions().setLanguagePreference('tr');
    expect(getLanguage()).toBe('tr');
    answer!();
    await loading;
    expect(getLanguage()).toBe('tr');
    await settle();
    expect(file.document.general.language).toBe('tr');
    expect(getLanguage()).toBe('tr');
  });

  it('a refused change puts the screen back to the stored language and later changes still save', async () => {
    const file = storedPreferences(fake, document('en'));
    await loadPreferencesAtStart();
    file.refuse = true;
    appActions().setLanguagePreference('tr');
    await settle();
    expect(getLanguage()).toBe('en');
    file.refuse = false;
    appActions().setLanguagePreference('de');
    await settle();
    expect(file.document.general.language).toBe('de');
  });

  it('the read sent before the interface ran is the one the start-up load uses, once', async () => {
    const file = storedPreferences(fake, document('de'));
    readPreferencesEarly();
    readPreferencesEarly();
    file.document = document('fr');
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('de');
    expect(fake.callsOf('get_preferences')).toHaveLength(1);

    // A later load asks the file again.
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('fr');
    expect(fake.callsOf('get_preferences')).toHaveLength(2);
  });

  it('an early read that fails still lets the frame open, with the warning', async () => {
    fake.fail('get_preferences', 'preferences.corrupt');
    readPreferencesEarly();
    await settle();
    await loadPreferencesAtStart();
    expect(getFacts().preferencesLoaded).toBe(true);
    expect(getFacts().preferencesWarning).toBe(true);
    expect(fake.callsOf('get_preferences')).toHaveLength(1);
  });

  // The settings store comes after the first frame; this file does not load it up front.
  it('the settings store, arriving later, starts from the loaded file and opens the dialog asked for before it', async () => {
    storedPreferences(fake, { ...document('fr'), general: { language: 'fr', units: 'inch', theme: 'light', gridSizePx: 120 } });
    await loadPreferencesAtStart();
    // The page shows the file's choices before the store is there.
    expect(window.document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(window.document.documentElement.lang).toBe('fr');
    appActions().openSettings('about');
    expect(getFacts().settingsOpen).toBe(false);

    const { usePreferences } = await import('./preferencesStore');
    const { usePhotoLibrary } = await import('../library/libraryStore');
    await settle();
    expect(usePreferences.getState().preferences.general.language).toBe('fr');
    expect(usePreferences.getState().preferences.general.theme).toBe('light');
    expect(usePhotoLibrary.getState().thumbnailSizePx).toBe(120);
    expect(usePreferences.getState().isDialogOpen).toBe(true);
    expect(usePreferences.getState().requestedTab).toBe('about');
    expect(getFacts().settingsOpen).toBe(true);

    // From here the dialog answers at once, and a document stored later is the store's too.
    appActions().closeSettings();
    await settle();
    expect(usePreferences.getState().isDialogOpen).toBe(false);
    appActions().setLanguagePreference('de');
    await settle();
    expect(usePreferences.getState().preferences.general.language).toBe('de');
  });
});
