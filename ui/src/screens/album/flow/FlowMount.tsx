// What the studio mounts of the automatic flow: the bar's "Auto-Flow…" and "Storyboard"
// buttons with their actions, and the layer holding the wizard, the re-flow dialog and the
// storyboard.
import { LayoutGrid, Wand2 } from 'lucide-react';
import { useEffect } from 'react';
import { useT } from '../../../i18n';
import { openAutoFlow } from './openAutoFlow';
import { acceptEmptySpreads, reviewEmptySpreadNotice, undoEmptySpreads, useAutoFlow } from '../../../state/album/autoFlowStore';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { useLayoutSuggestions } from '../../../state/album/layouts/suggestionsStore';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { Button } from '../../../components/actions/Button';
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
  const noPhotos = usePhotoLibrary((s) => s.assets.length === 0);
  // A layout-suggestions session on the active spread keeps the spread until it is applied or left.
  const activeSpreadId = useAlbumDocument((s) => (s.activeSurfaceKind === 'spread' ? s.album.spreads[s.activeSpreadIndex]?.id : undefined));
  const sessionHere = useLayoutSuggestions((s) => s.session !== null && s.session.spreadId === activeSpreadId);
  return (
    <div className="album-bar__group">
      <button
        type="button"
        className="album-bar__button"
        aria-label={t('autoflow.title')}
        data-tip={noPhotos ? t('autoflow.addPhotosFirst') : t('autoflow.title')}
        data-testid="album-auto-flow"
        disabled={noPhotos || sessionHere}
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
      <EmptySpreadsDialog />
    </>
  );
}

/** After a build that left spreads empty to keep locked ones in place: review, undo or keep. */
function EmptySpreadsDialog() {
  const t = useT();
  const notice = useAutoFlow((s) => s.emptySpreadNotice);
  const reviewing = useAutoFlow((s) => s.reviewEmptySpreads);
  const flowOpen = useAutoFlowDialog((s) => s.open);
  if (!notice || flowOpen) return null;
  return (
    <DialogFrame
      open
      kind="confirm"
      title={t('autoflow.emptySpreads.title')}
      description={t('autoflow.emptySpreads.message', { count: notice.count })}
      testId="autoflow-empty-spreads"
      onClose={acceptEmptySpreads}
      footer={
        <DialogButtons
          buttons={[
            ...(reviewing
              ? []
              : [{ label: t('autoflow.emptySpreads.review'), testId: 'autoflow-empty-review', onClick: reviewEmptySpreadNotice }]),
            { label: t('autoflow.emptySpreads.undo'), testId: 'autoflow-empty-undo', onClick: undoEmptySpreads },
            { label: t('autoflow.emptySpreads.keep'), testId: 'autoflow-empty-keep', tone: 'primary', onClick: acceptEmptySpreads },
          ]}
        />
      }
    >
      {reviewing && (
        <div data-testid="autoflow-empty-list">
          <p>{t('autoflow.emptySpreads.list')}</p>
          <ul>
            {notice.indices.map((index) => (
              <li key={index}>
                {t('autoflow.emptySpreads.spread', { number: index + 1 })} · {t('autoflow.emptySpreads.empty')}
              </li>
            ))}
          </ul>
        </div>
      )}
    </DialogFrame>
  );
}

/** Above the canvas while no frame of any spread holds a photo: the way to a first draft. */
export function EmptyAlbumBar() {
  const t = useT();
  const empty = useAlbumDocument(
    (s) => s.album.spreads.length > 0 && s.album.spreads.every((spread) => spread.elements.every((e) => e.kind !== 'image' || !e.photoId)),
  );
  const noPhotos = usePhotoLibrary((s) => s.assets.length === 0);
  if (!empty) return null;
  return (
    <div className="album-notice album-notice--info" role="status" data-testid="album-empty-bar">
      <span>{t('autoflow.emptyAlbum.message')}</span>
      <Button
        data-testid="album-empty-auto-flow"
        disabled={noPhotos}
        data-tip={noPhotos ? t('autoflow.addPhotosFirst') : undefined}
        onClick={openAutoFlow}
      >
        {t('autoflow.emptyAlbum.button')}
      </Button>
    </div>
  );
}
