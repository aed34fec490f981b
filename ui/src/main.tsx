import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { invokeQuietly, isInShell } from './bridge';
import { App } from './App';
import { loadPreferencesAtStart } from './preferences/bootstrap';

// Launch-card milestones: the page has started, then it has drawn its first frame.
function reportSplash(step: number, percent: number): void {
  if (isInShell()) void invokeQuietly('splash_progress', { phase: step, percent });
}

reportSplash(0, 10);
void loadPreferencesAtStart();
const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  requestAnimationFrame(() => reportSplash(1, 55));
}
