// The studios' panes, put together from the screens: the album pane holds the photo library and
// the album design studio with the soft proof and the export windows in its slots; the culling
// studio's panes show their empty state until it is mounted here.
import { useT } from './i18n';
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

export function CullingHome() {
  const t = useT();
  return (
    <div className="studio-empty" data-testid="culling-home">
      <p className="studio-empty__text">{t('shell.cullHome.empty')}</p>
    </div>
  );
}

export function CullingWorkspace() {
  return <div className="studio-fill" data-testid="culling-workspace" />;
}
