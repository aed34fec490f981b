// Culling-data sharing mounted once in the root: the hook that runs the upload and the status
// check, the question and the preview dialogs, and the home and settings slots it fills.
import { useEffect } from 'react';
import { provideHubSlots } from '../../state/welcome/hubSlots';
import { provideSettingsSlots } from '../../state/settings/settingsSlots';
import { useSharingRoot } from '../../state/sharing/sharingStore';
import { ConsentDialog } from './ConsentDialog';
import { ContributeInvitation } from './ContributeInvitation';
import { PreviewDialog } from './PreviewDialog';
import { SharingCard } from './SharingCard';
import './sharing.css';

export function SharingRoot() {
  useEffect(() => {
    provideHubSlots({ contribute: ContributeInvitation });
    provideSettingsSlots({ privacyCard: SharingCard });
  }, []);
  useSharingRoot();
  return (
    <>
      <ConsentDialog />
      <PreviewDialog />
    </>
  );
}
