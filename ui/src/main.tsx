import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { isSupported, loadCatalog } from './i18n';
import { startLaunchSequence } from './state/launch';
import { loadPreferencesAtStart } from './state/settings/bootstrap';

// The shell tells the page the stored language before it runs: its catalog is fetched at once,
// beside the settings, so the interface is in that language when they have loaded.
const shellLanguage = (globalThis as { __CORVANE_SHELL__?: { language?: unknown } }).__CORVANE_SHELL__?.language;
if (isSupported(shellLanguage)) void loadCatalog(shellLanguage).catch(() => undefined);

// The launch card follows the start-up: it hears when the bundle runs, when the first frame
// is drawn and when the stores have loaded, and is ended after that.
startLaunchSequence(() => {
  void loadPreferencesAtStart();
  const container = document.getElementById('root');
  if (!container) return;
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
