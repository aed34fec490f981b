// The start-up bench's floor: what any first frame of the interface costs in the real shell.
// React renders one element with a text of the English catalog (the whole catalog comes with
// the entry: this build keeps src/i18n/startingEnglish.ts as it is, where the interface's own
// build starts with the texts its entry's code names), the settings are read once, and the
// same launch-card milestones are reported as by the interface, "ready" (2/90) once the
// settings have arrived and the element has been committed. Built by vite.floor.config.ts, embedded into
// corvane-floor (bench/shell).
import { StrictMode, useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke } from '../../src/bridge';
import { applyPreferredLanguage, t } from '../../src/i18n';
import { finishCard, reportProgress } from '../../src/state/launch/client';

const settings = invoke('get_preferences');
reportProgress(0, 10);

let committed: () => void = () => {};
const rendered = new Promise<void>((resolve) => (committed = resolve));

function Floor() {
  // As in the interface: the commit is heard as it lands, before the frame is painted.
  useLayoutEffect(() => committed(), []);
  return <p>{t('splash.starting')}</p>;
}

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Floor />
    </StrictMode>,
  );
}
let framed = false;
const onFirstFrame = () => {
  if (framed) return;
  framed = true;
  reportProgress(1, 55);
};
requestAnimationFrame(onFirstFrame);
setTimeout(onFirstFrame, 50);

void settings
  .then(
    (loaded) => applyPreferredLanguage(loaded.preferences.general.language),
    () => undefined,
  )
  .then(() => rendered)
  .then(() => {
    reportProgress(2, 76);
    reportProgress(2, 90);
    return finishCard();
  });
