// Culling-data sharing mounted once in the root: its binding (see binding.ts) and the question
// and the preview dialogs.
import { useSharingBinding } from './binding';
import { ConsentDialog } from './ConsentDialog';
import { PreviewDialog } from './PreviewDialog';
import './sharing.css';

export function SharingRoot() {
  useSharingBinding();
  return <SharingDialogs />;
}

/** The dialogs; the binding runs beside them, from the start. */
export function SharingDialogs() {
  return (
    <>
      <ConsentDialog />
      <PreviewDialog />
    </>
  );
}
