// The album pane's screens, loaded after the start-up: the photo library and the album design
// studio with the soft proof and the export windows in its slots. Their binding runs from the
// start (see StudioPlaceholders.tsx).
import { AlbumStudioView } from '../screens/album/AlbumStudio';
import { CollectWindow } from '../screens/export/CollectDialog';
import { ExportStatusButton, PrintExport } from '../screens/export/ExportWindow';
import { LibraryWorkspace } from '../screens/library/LibraryDock';
import { PreflightPanel } from '../screens/preflight/PreflightPanel';
import { ProofLayer, SoftProofMenuItems, SoftProofPill } from '../screens/proof/SoftProof';

/** The windows the album studio opens: print export with its preflight, and collecting originals. */
function AlbumWindows() {
  return (
    <>
      <PrintExport preflightPanel={PreflightPanel} />
      <ExportStatusButton />
      <CollectWindow />
    </>
  );
}

export function AlbumPane() {
  return (
    <LibraryWorkspace
      studio={
        <AlbumStudioView
          proofPill={(folded) => <SoftProofPill folded={folded} />}
          proofMenuItems={<SoftProofMenuItems />}
          proofLayer={<ProofLayer />}
          windows={<AlbumWindows />}
        />
      }
    />
  );
}
