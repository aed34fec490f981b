// The album pane, put together from the screens: the photo library and the album design studio
// with the soft proof and the export windows in its slots. The culling studio's panes (the
// shoots home and the workspace) come straight from its screens, as parts loaded later.
import { AlbumStudio } from './screens/album/AlbumStudio';
import { CollectDialog } from './screens/export/CollectDialog';
import { ExportStatusButton, ExportWindow } from './screens/export/ExportWindow';
import { LibraryWorkspace } from './screens/library/LibraryDock';
import { PreflightPanel } from './screens/preflight/PreflightPanel';
import { ProofLayer, SoftProofPill } from './screens/proof/SoftProof';

/** The windows the album studio opens: print export with its preflight, and collecting originals. */
export function AlbumWindows() {
  return (
    <>
      <ExportWindow preflightPanel={PreflightPanel} />
      <ExportStatusButton />
      <CollectDialog />
    </>
  );
}

export function AlbumDesignStudio() {
  return <LibraryWorkspace studio={<AlbumStudio proofPill={<SoftProofPill />} proofLayer={<ProofLayer />} windows={<AlbumWindows />} />} />;
}
