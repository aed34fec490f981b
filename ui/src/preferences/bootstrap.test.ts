import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../bridge';
import { getLanguage, setLanguage } from '../i18n';
import { appActions, getFacts } from '../commands/appWorld';
import { loadPreferencesAtStart } from './bootstrap';

const document = (language: string) => ({
  schemaVersion: 1,
  general: { language, units: 'mm' },
  gettingStarted: { hidden: false, cullDone: true, galleryDone: false, albumDone: false, printDone: false },
});

describe('preferences at start', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    fake = installFakeBridge();
    setLanguage('en');
  });
  afterEach(() => fake.uninstall());

  it('applies the stored language and publishes the getting-started flags', async () => {
    fake.handle('get_preferences', () => ({ preferences: document('tr'), path: '/p', created: false }));
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('tr');
    expect(getFacts().preferencesLoaded).toBe(true);
    expect(getFacts().gettingStarted.cullDone).toBe(true);
  });

  it('an unknown stored language falls back to English', async () => {
    setLanguage('de');
    fake.handle('get_preferences', () => ({ preferences: document('xx'), path: '/p', created: false }));
    await loadPreferencesAtStart();
    expect(getLanguage()).toBe('en');
  });

  it('a failed load still lets the frame open', async () => {
    fake.fail('get_preferences', 'preferences.corrupt');
    await loadPreferencesAtStart();
    expect(getFacts().preferencesLoaded).toBe(true);
    expect(getFacts().preferencesWarning).toBe(true);
  });

  it('choosing a language saves it through set_preferences', async () => {
    fake.handle('get_preferences', () => ({ preferences: document('en'), path: '/p', created: false }));
    fake.handle('set_preferences', (args: unknown) => ({ preferences: (args as { preferences: unknown }).preferences }));
    await loadPreferencesAtStart();
    appActions().setLanguagePreference('fr');
    await new Promise((resolve) => setTimeout(resolve, 0));
    const saved = fake.callsOf('set_preferences')[0]?.args as { preferences: { general: { language: string } } };
    expect(saved.preferences.general.language).toBe('fr');
    expect(getLanguage()).toBe('fr');
  });
});
