// Culling-data sharing's side that works from the start, before its dialogs have loaded: the
// upload and status hook, and the home and settings places it fills.
import { useEffect } from 'react';
import { provideHubSlots } from '../../state/welcome/hubSlots';
import { provideSettingsSlots } from '../../state/settings/settingsSlots';
import { useSharingRoot, useSharingStore } from '../../state/sharing/sharingStore';
import { ContributeInvitation } from './ContributeInvitation';
import { SharingCard } from './SharingCard';

export function useSharingBinding(): void {
  useEffect(() => {
    provideHubSlots({ contribute: ContributeInvitation });
    provideSettingsSlots({ privacyCard: SharingCard });
  }, []);
  useSharingRoot();
}

/** Whether the question or the preview is to be shown. */
export function useSharingWanted(): boolean {
  return useSharingStore((s) => s.asking !== null || s.previewOpen);
}
