import './app/startEarly';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { startLaunchSequence } from './state/launch';
import { loadPreferencesAtStart } from './state/settings/bootstrap';

// The launch card follows the start-up: it hears when the bundle runs, when the first frame
// is drawn and when the stores have loaded (heard from the interface's first commit on), and
// is ended after that.
startLaunchSequence(() => {
  void loadPreferencesAtStart();
  const container = document.getElementById('root');
  if (!container) return;
  return new Promise<void>((committed) =>
    createRoot(container).render(
      <StrictMode>
        <App onCommitted={committed} />
      </StrictMode>,
    ),
  );
});
