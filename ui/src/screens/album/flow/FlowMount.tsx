// What the studio mounts of the automatic flow: the bar's "Auto-Flow…" and "Storyboard"
// buttons with their actions, and the layer holding the wizard, the re-flow dialog and the
// storyboard.
import { LayoutGrid, Wand2 } from 'lucide-react';
import { useEffect } from 'react';
import { useT } from '../../../i18n';
import { openAutoFlow } from './openAutoFlow';
import { useAutoFlow } from '../../../state/album/autoFlowStore';
import { AutoFlowDialog } from './AutoFlowDialog';
import { closeAutoFlowDialog, useAutoFlowDialog } from './autoFlowDialog';
import { ReflowDialog } from './ReflowDialog';
import { Storyboard } from './Storyboard';
import { toggleStoryboard, useStoryboard } from './storyboardStore';

// The bar's buttons; the binding (see ../binding.ts) gives their commands from the start.
export { openAutoFlow } from './openAutoFlow';

export function FlowButtons() {
  const t = useT();
  const storyboardOpen = useStoryboard((s) => s.open);
  return (
    <div className="album-bar__group">
      <button
        type="button"
        className="album-bar__button"
        aria-label={t('autoflow.title')}
        data-tip={t('autoflow.title')}
        data-testid="album-auto-flow"
        onClick={openAutoFlow}
      >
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
