// The support side that works from the start, before its dialogs have loaded: the actions of
// the Help menu, the top bar and the error fallback (diagnostics, help pages, support mail,
// translation reports), and the update check at launch.
import { useEffect, useRef } from 'react';
import { isInShell } from '../../bridge/core';
import { useAccountStore } from '../../state/account/accountStore';
import { setErrorBoundaryHost } from '../../state/notices/host';
import { usePreferences } from '../../state/settings/preferencesStore';
import { openDiagnostics, useDiagnostics } from '../../state/support/diagnosticsStore';
import { openHelp, reportTranslation, sendSupport, useHelp } from '../../state/support/helpStore';
import { checkAtLaunch, useUpdater } from '../../state/support/updaterStore';
import { provideDefaultActions } from '../../state/world/appWorld';

export function useDiagnosticsBinding(): void {
  useEffect(() => {
    provideDefaultActions({ openDiagnostics: () => void openDiagnostics() });
    return setErrorBoundaryHost({ showDiagnostics: () => void openDiagnostics() });
  }, []);
}

export function useHelpBinding(): void {
  useEffect(() => {
    provideDefaultActions({
      openHelp: (topic: string) => void openHelp(topic),
      sendSupport: () => void sendSupport(),
      reportTranslation: (screen: string) => void reportTranslation(screen),
    });
  }, []);
}

/** Checks for an update once the settings and the account state have both loaded at start-up. */
export function useCheckAtLaunch(): void {
  const settingsLoaded = usePreferences((s) => s.loaded);
  const accountLoaded = useAccountStore((s) => s.loaded);
  const atLaunch = usePreferences((s) => s.preferences.general.checkUpdatesAtLaunch);
  const asked = useRef(false);
  useEffect(() => {
    if (!settingsLoaded || !accountLoaded || asked.current || !isInShell()) return;
    asked.current = true;
    if (atLaunch) void checkAtLaunch();
  }, [settingsLoaded, accountLoaded, atLaunch]);
}

export const useDiagnosticsWanted = (): boolean => useDiagnostics((s) => s.open);
export const useHelpWanted = (): boolean => useHelp((s) => s.shown !== null);
export const useUpdateWanted = (): boolean => useUpdater((s) => s.offer !== null && s.phase !== 'idle');
