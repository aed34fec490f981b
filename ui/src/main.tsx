import './app/startEarly';
import { StrictMode, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { startLaunchSequence } from './state/launch';
import { loadPreferencesAtStart } from './state/settings/bootstrap';

// The entry holds only what the start-up waits on: React, the English texts, the settings'
// load and the launch sequence. The interface itself is a part of its own, fetched as soon
// as the entry has run, so its code is parsed and evaluated after the settings' reply has
// been taken in rather than in front of it, and rendered once it has arrived. The main
// window stays hidden until the card ends, and the card ends only once the interface has
// been committed.
function renderInterface(): Promise<void> | undefined {
  const container = document.getElementById('root');
  if (!container) return undefined;
  const root = createRoot(container);
  return import('./app/App').then(
    ({ App }) =>
      new Promise<void>((shown) => {
        function ShownApp() {
          useEffect(() => shown(), []);
          return <App />;
        }
        root.render(
          <StrictMode>
            <ShownApp />
          </StrictMode>,
        );
      }),
  );
}

// The launch card follows the start-up: it hears when the bundle runs, when the first frame
// is drawn and when the stores have loaded, and is ended after that.
startLaunchSequence(() => {
  void loadPreferencesAtStart();
  return renderInterface();
});
