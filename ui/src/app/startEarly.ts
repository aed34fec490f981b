// Imported first by the page's entry, so that what the start-up waits on is asked for before
// the rest of the interface's code is evaluated: the settings (the first frame waits for
// them) and the catalog of the stored language, which the shell tells the page before it runs.
import { isSupported, loadCatalog } from '../i18n';
import { readPreferencesEarly } from '../state/settings/earlyRead';

readPreferencesEarly();

const shellLanguage = (globalThis as { __CORVANE_SHELL__?: { language?: unknown } }).__CORVANE_SHELL__?.language;
if (isSupported(shellLanguage)) void loadCatalog(shellLanguage).catch(() => undefined);
