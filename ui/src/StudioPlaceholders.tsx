// The studios' panes, put together from the screens: the album pane holds the photo library and
// the album design studio with the soft proof and the export windows in its slots; the culling
// studio's panes show the shoots home and the culling workspace.
import { AlbumStudio } from './screens/album/AlbumStudio';
import { CollectDialog } from './screens/export/CollectDialog';
import { ExportStatusButton, ExportWindow } from './screens/export/ExportWindow';
import { LibraryWorkspace } from './screens/library/LibraryDock';
import { PreflightPanel } from './screens/preflight/PreflightPanel';
import { ProofLayer, SoftProofPill } from './screens/proof/SoftProof';
import { CullWorkspace, ShootsHome } from './screens/culling';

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

export function CullingHome() {
  return <ShootsHome />;
}

export function CullingWorkspace() {
  return <CullWorkspace />;
}
