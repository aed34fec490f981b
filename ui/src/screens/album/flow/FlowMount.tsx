// What the studio mounts of the automatic flow: the bar's "Auto-Flow…" and "Storyboard"
// buttons with their actions, and the layer holding the wizard, the re-flow dialog and the
// storyboard.
import { LayoutGrid, Wand2 } from 'lucide-react';
import { useEffect } from 'react';
import { useAction } from '../../../commands/actionManager';
import { provideCommands, provideFacts } from '../../../state/world/appWorld';
import { useT } from '../../../i18n';
import { useCulling } from '../../../state/library/cullingStore';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import { currentSpreadRule } from '../../../state/album/spreadRule';
import { useAutoFlow } from '../../../state/album/autoFlowStore';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { AutoFlowDialog } from './AutoFlowDialog';
import { closeAutoFlowDialog, openAutoFlowDialog, useAutoFlowDialog } from './autoFlowDialog';
import { ReflowDialog } from './ReflowDialog';
import { Storyboard } from './Storyboard';
import { toggleStoryboard, useStoryboard } from './storyboardStore';

export function openAutoFlow(): void {
  const library = usePhotoLibrary.getState().assets;
  const marks = useCulling.getState().entries;
  const hasPicks = library.some((p) => marks.get(p.id)?.flag === 'pick');
  openAutoFlowDialog(useAlbumDocument.getState().album, hasPicks, useAutoFlow.getState().settings.targetSpreadCount, currentSpreadRule());
}

export function FlowButtons() {
  const t = useT();
  const storyboardOpen = useStoryboard((s) => s.open);
  useAction('album.autoFlow', openAutoFlow);
  useEffect(() => provideCommands({ 'view.storyboard': toggleStoryboard }), []);
  useEffect(() => provideFacts({ album: { storyboardOpen } }), [storyboardOpen]);
  return (
    <div className="album-bar__group">
      <button type="button" className="album-bar__button" aria-label={t('autoflow.title')} data-tip={t('autoflow.title')} data-testid="album-auto-flow" onClick={openAutoFlow}>
        <Wand2 size={16} />
      </button>
      <button
        type="button"
        className="album-bar__button"
        aria-label={t('storyboard.title')}
        aria-pressed={storyboardOpen}
        data-tip={t('storyboard.title')}
        data-testid="album-storyboard"
        onClick={toggleStoryboard}
      >
        <LayoutGrid size={16} />
      </button>
    </div>
  );
}

/** The wizard follows the store's dialog state, which other flows (a new album) may open. */
function useDialogFollowsStore(): void {
  const storeOpen = useAutoFlow((s) => s.isDialogOpen);
  const open = useAutoFlowDialog((s) => s.open);
  useEffect(() => {
    if (storeOpen && !open) openAutoFlow();
    else if (!storeOpen && open) closeAutoFlowDialog();
    // Only a change of the store's state moves the wizard.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storeOpen]);
}

export function FlowLayer() {
  const storyboardOpen = useStoryboard((s) => s.open);
  useDialogFollowsStore();
  return (
    <>
      {storyboardOpen && <Storyboard />}
      <AutoFlowDialog />
      <ReflowDialog />
    </>
  );
}
