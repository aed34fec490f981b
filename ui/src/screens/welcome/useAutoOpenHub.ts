// Opens the home page by itself once per page life, when the application starts without a
// project and was not started by opening a project file.
import { useEffect } from 'react';
import { invoke, isInShell } from '../../bridge';
import { getFacts, useAppFacts } from '../../state/world/appWorld';
import { claimWelcome, isWelcomeClaimed, useWelcomeStore } from '../../state/welcome/welcomeStore';

export function useAutoOpenHub(): void {
  const loaded = useAppFacts((s) => s.preferencesLoaded);
  useEffect(() => {
    let rerun = false;
    void (async () => {
      if (useWelcomeStore.getState().isOpen) return;
      if (!isInShell()) return;
      try {
        if ((await invoke('has_pending_opened_project')) === true) {
          claimWelcome();
          return;
        }
      } catch {
        // A failed question counts as no pending project.
      }
      if (rerun) return;
      const facts = getFacts();
      if (facts.preferencesLoaded && !facts.projectPath && !isWelcomeClaimed() && claimWelcome()) {
        useWelcomeStore.getState().open();
      }
    })();
    return () => {
      rerun = true;
    };
  }, [loaded]);
}
