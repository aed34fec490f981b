// The album design studio: the canvas of the active spread with its bar (spread navigation,
// add and delete spread, spread lock, undo and redo, zoom) and the notice line. It supplies
// the editor's actions to the action manager and publishes the facts their rules read.
import { ImportReplyButton, PasteReplyButton } from '../../components/replies/Replies';
import { AlbumApprovalBadge, ClientNotesPanel } from './clientNotes/ClientNotes';
import { BookOpen, ChevronLeft, ChevronRight, Lock, LockOpen, Maximize, Minus, Plus, Redo2, Trash2, Undo2, ZoomIn, ZoomOut } from 'lucide-react';
import { useEffect, type KeyboardEvent, type ReactNode } from 'react';
import { useAction } from '../../commands/actionManager';
import { ACTIONS, actionChordText, type ActionId } from '../../commands/actions';
import { provideCommands, provideFacts, useAppFacts } from '../../state/world/appWorld';
import { currentPreferences } from '../../state/settings/bootstrap';
import { arrangeUnits, type CoverSpec, hasResettableStyle, isImage, mirrorBlock, spreadLockState, type Spread } from '../../engine/album';
import { AddMenus } from './AddMenus';
import { Inspector } from './Inspector';
import { report } from './inspector/controls';
import { addEmptyFrame, duplicateSelection } from '../../state/album/frameOperations';
import { addShape, alignSelection, arrangeSelection, groupSelection, mirrorActiveSpread, toggleSelectionVisibility, ungroupSelection } from '../../state/album/layerOperations';
import { copyStyle, flipFrames, pasteStyle, resetAllAdjustments, useStyleClipboard } from '../../state/album/styleOperations';
import { addText } from '../../state/album/textOperations';
import { registerCarriedFaces } from '../../components/text/fonts';
import { registerLibraryPhotos, registerMissingCheck, registerPhotoAnalyses } from '../../state/album/photoSource';
import { useAnalyses } from '../../state/analysis/analysisStore';
import { autoAdjust, autoAdjustBlock, autoStraighten, matchPlan, matchSpreadColors } from '../../state/analysis/quickAdjust';
import { projectStore } from '../../state/project/projectStore';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { useT } from '../../i18n';
import { Canvas } from './Canvas';
import { redo, setUndoDepth, showNotice, undo, useAlbumDocument } from '../../state/album/documentStore';
import { addSpread, deleteSelectedElements, deleteSpread, nudgePhotos, setActiveSpreadLocked, toggleSelectionLock } from '../../state/album/editPath';
import { fitToScreen, goToCover, goToSpread, nextSpread, prevSpread, toggleGuide, zoomIn, zoomOut, zoomTo100Percent } from '../../state/album/navigation';
import { bindProject } from '../../state/album/projectBinding';
import { currentSpreadRule } from '../../state/album/spreadRule';
import { clearAllSelections, photoSelection, selectedFrameIds, textSelection, usePhotoSelection, useTextSelection } from '../../state/album/selection';
import '../../state/album/autoFlowAutomation';
import { registerSuggestionPhotos } from '../../state/album/cover/coverActions';
import { culling } from '../../state/library/cullingStore';
import { hasEditTarget } from '../../state/library/externalEditor';
import { openResizeDialog, ResizeDialog } from './dialogs/ResizeDialog';
import { NewAlbumDialog } from './dialogs/NewAlbumDialog';
import { AlbumInfoDialog } from './dialogs/AlbumInfoDialog';
import { LayoutLayer } from './layouts/LayoutLayer';
import { logAlbumNotices, useNoticeAutoDismiss } from './layouts/noticeDismiss';
import { openByPath } from '../../state/project/projectFlows';
import { BookPreview } from './strip/BookPreview';
import { SpreadStrip } from './strip/SpreadStrip';
import { LiveSyncStatusLine } from './LiveSyncStatusLine';
import { FlowButtons, FlowLayer } from './flow/FlowMount';
import { runSwapCommand } from './swapGestures';
import './album.css';

// Keys typed into a field are the field's own.
const isTyping = (target: EventTarget | null) => target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

function useEditorFacts(): void {
  const undoStack = useAlbumDocument((s) => s.undoStack);
  const redoStack = useAlbumDocument((s) => s.redoStack);
  const album = useAlbumDocument((s) => s.album);
  const guides = useAlbumDocument((s) => s.guides);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const keyboardScope = useAlbumDocument((s) => s.keyboardScope);
  const frameSet = usePhotoSelection((s) => s.selectedPlacementIds);
  const textSet = useTextSelection((s) => s.selectedTextIds);
  const librarySelection = usePhotoLibrary((s) => s.selectedIds);
  const textEditing = useTextSelection((s) => s.editingTextId !== null);
  const styleCopied = useStyleClipboard((s) => s.snapshot !== null);
  const activeIndex = useAlbumDocument((s) => s.activeSpreadIndex);
  const frames = frameSet.size;
  const texts = textSet.size;
  useEffect(() => {
    provideFacts({
      keyboardScope,
      album: {
        undoAvailable: undoStack.length > 0,
        redoAvailable: redoStack.length > 0,
        onCover,
        selectionCount: frames + texts,
        selectedFrameCount: frames,
        guides,
        albumId: album.id,
        hasPlacedPhoto: album.spreads.some((s) => s.elements.some((e) => isImage(e) && typeof e.photoId === 'string' && e.photoId !== '')),
        undoTop: undoStack[undoStack.length - 1] ?? null,
        // Ctrl+E has a photo to send: a selected frame's, else the library selection's.
        photoSelected: hasEditTarget(),
        ...selectionFacts(album.spreads[activeIndex], [...frameSet, ...textSet], onCover),
        textEditing,
        styleCopied,
      },
    });
  }, [undoStack, redoStack, album, guides, onCover, frames, texts, keyboardScope, frameSet, textSet, textEditing, styleCopied, activeIndex, librarySelection]);
}

/** The one selected photo frame of the active spread, for Auto straighten. */
function selectedStraightenFrame() {
  const state = useAlbumDocument.getState();
  const ids = selectedFrameIds();
  const found = ids.length === 1 ? state.album.spreads[state.activeSpreadIndex]?.elements.find((e) => e.id === ids[0]) : undefined;
  return found && isImage(found) ? found : null;
}

/** What the menus' rules read about the selection, the automatic photo steps included. */
function selectionFacts(spread: Spread | undefined, selected: string[], onCover: boolean) {
  const elements = spread?.elements ?? [];
  const chosen = elements.filter((e) => selected.includes(e.id));
  const units = arrangeUnits(elements, selected);
  return {
    canMirror: mirrorBlock(spread, onCover) === null,
    canFlip: chosen.some((e) => isImage(e) && !e.locked && typeof e.photoId === 'string' && e.photoId !== ''),
    canResetStyle: hasResettableStyle(chosen),
    canAlign: units.length >= 2,
    canGroup: chosen.filter((e) => !e.locked).length >= 2,
    canUngroup: chosen.some((e) => !e.locked && typeof e.groupId === 'string'),
    canStraighten: chosen.length === 1 && isImage(chosen[0]) && !chosen[0].locked && typeof chosen[0].photoId === 'string' && chosen[0].photoId !== '' && chosen[0].fitMode !== 'fit',
    canQuickAdjust: autoAdjustBlock(chosen.filter(isImage)) === null,
    canMatchSpread: !!spread && !onCover && !('refusal' in matchPlan(spread)),
  };
}

function selectAllOnSpread(): void {
  const state = useAlbumDocument.getState();
  const elements = state.album.spreads[state.activeSpreadIndex]?.elements ?? [];
  photoSelection.selectAllPlacements(elements.filter(isImage).map((e) => e.id));
  textSelection.selectAllTexts(elements.filter((e) => !isImage(e)).map((e) => e.id));
}

/** The editor's commands, by the ids the action definitions hand over. */
const run = (result: Parameters<typeof report>[0]) => void report(result);
const frameIds = () => selectedFrameIds();
const EDITOR_COMMANDS: Record<string, () => void> = {
  'edit.duplicate': () => run(duplicateSelection()),
  'edit.copyStyle': () => void copyStyle(),
  'edit.pasteStyle': () => run(pasteStyle()),
  'item.resetStyle': () => run(resetAllAdjustments(frameIds())),
  'item.flip.horizontal': () => run(flipFrames('horizontal')),
  'item.flip.vertical': () => run(flipFrames('vertical')),
  'item.emptyFrame': () => run(addEmptyFrame()),
  'item.addText': () => run(addText()),
  'item.shape.rect': () => run(addShape('rect')),
  'item.shape.ellipse': () => run(addShape('ellipse')),
  'item.shape.line': () => run(addShape('line')),
  'item.arrange.front': () => run(arrangeSelection('front')),
  'item.arrange.forward': () => run(arrangeSelection('forward')),
  'item.arrange.backward': () => run(arrangeSelection('backward')),
  'item.arrange.back': () => run(arrangeSelection('back')),
  'item.align.left': () => run(alignSelection('left', 'selection')),
  'item.align.centerH': () => run(alignSelection('hcenter', 'selection')),
  'item.align.right': () => run(alignSelection('right', 'selection')),
  'item.align.top': () => run(alignSelection('top', 'selection')),
  'item.align.centerV': () => run(alignSelection('vcenter', 'selection')),
  'item.align.bottom': () => run(alignSelection('bottom', 'selection')),
  'item.group': () => run(groupSelection()),
  'item.ungroup': () => run(ungroupSelection()),
  'item.hide': () => run(toggleSelectionVisibility()),
  'album.mirror': () => run(mirrorActiveSpread()),
  'album.matchSpread': () => void matchSpreadColors(),
  'item.quickAdjustAuto': () => void autoAdjust(),
  'item.straightenAuto': () => {
    const frame = selectedStraightenFrame();
    if (frame) void autoStraighten(frame);
  },
  'album.cover': goToCover,
  'album.resize': () => openResizeDialog('current'),
  'album.undo': () => void undo(),
  'album.redo': () => void redo(),
  'edit.delete': () => void deleteSelectedElements(),
  'edit.deselect': clearAllSelections,
  'edit.selectAll': selectAllOnSpread,
  'item.lock': () => void toggleSelectionLock(),
  'view.zoomIn': () => zoomIn(),
  'view.zoomOut': () => zoomOut(),
  'view.fit': fitToScreen,
  'view.zoom100': zoomTo100Percent,
  'view.guides.bleed': () => toggleGuide('showBleed'),
  'view.guides.safeArea': () => toggleGuide('showSafeArea'),
  'view.guides.gutter': () => toggleGuide('showGutter'),
  'view.guides.dimensions': () => toggleGuide('showDimensions'),
};

function useEditorActions(): void {
  const rule = currentSpreadRule();
  const count = useAlbumDocument((s) => s.album.spreads.length);
  const activeLock = useAlbumDocument((s) => spreadLockState(s.album.spreads[s.activeSpreadIndex]));
  useEffect(() => provideCommands(EDITOR_COMMANDS), []);
  useAction('album.addSpread', () => void addSpread(rule), count < rule.max);
  useAction(
    'album.deleteSpread',
    () => void deleteSpread(useAlbumDocument.getState().activeSpreadIndex, rule),
    activeLock === null && count > rule.min,
  );
}

function BarButton({ action, label, onClick, disabled, children, testId }: {
  action?: ActionId;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
  testId?: string;
}) {
  const chord = action ? actionChordText(action) : undefined;
  return (
    <button
      type="button"
      className="album-bar__button"
      aria-label={label}
      data-tip={chord ? `${label} (${chord})` : label}
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** The bar's position text on the cover: its title, and the mode with the spine width of a wrap cover. */
function coverStatus(t: (key: string, params?: Record<string, string | number>) => string, cover: CoverSpec | null): string {
  if (!cover) return t('cover.nav.title');
  const mode = t(`cover.mode.${cover.mode}`);
  const detail = cover.mode === 'wrap' ? t('cover.statusDetail', { mode, spine: `${Number(cover.spineWidthMm.toFixed(2))} ${t('unit.mm')}` }) : mode;
  return `${t('cover.nav.title')} · ${detail}`;
}

function StudioBar({ proofPill }: { proofPill?: ReactNode }) {
  const t = useT();
  const rule = currentSpreadRule();
  const count = useAlbumDocument((s) => s.album.spreads.length);
  const index = useAlbumDocument((s) => s.activeSpreadIndex);
  const spread = useAlbumDocument((s) => s.album.spreads[s.activeSpreadIndex]);
  const canUndo = useAlbumDocument((s) => s.undoStack.length > 0);
  const canRedo = useAlbumDocument((s) => s.redoStack.length > 0);
  const zoom = useAlbumDocument((s) => s.viewport.zoomPercent);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const cover = useAlbumDocument((s) => (s.album.cover as CoverSpec | null | undefined) ?? null);
  const locked = spread?.locked === true;
  const atMax = count >= rule.max;
  return (
    <div className="album-bar" role="toolbar" aria-label={t('album.bar.label')}>
      <div className="album-bar__group">
        <BarButton label={t('album.bar.previous')} onClick={prevSpread} disabled={index <= 0}>
          <ChevronLeft size={16} />
        </BarButton>
        <AlbumApprovalBadge />
        <PasteReplyButton />
        <ImportReplyButton />
        <span className="album-bar__count" data-testid="album-spread-position">
          {onCover ? coverStatus(t, cover) : t('album.bar.spreadOf', { index: index + 1, count })}
        </span>
        <BarButton label={t('album.bar.next')} onClick={nextSpread} disabled={index >= count - 1}>
          <ChevronRight size={16} />
        </BarButton>
        <BarButton label={t('cover.nav.title')} onClick={goToCover} testId="album-go-cover">
          <BookOpen size={16} />
        </BarButton>
        <BarButton
          action="album.addSpread"
          label={atMax ? t('spread.notice.max', { max: rule.max }) : t('spread.add')}
          onClick={() => void addSpread(rule)}
          testId="album-add-spread"
        >
          <Plus size={16} />
        </BarButton>
        <BarButton
          label={t(ACTIONS['album.deleteSpread'].labelKey)}
          onClick={() => void deleteSpread(index, rule)}
          disabled={locked || count <= rule.min}
          testId="album-delete-spread"
        >
          <Trash2 size={16} />
        </BarButton>
        <BarButton
          label={locked ? t('storyboard.menu.unlock') : t('storyboard.menu.lock')}
          onClick={() => void setActiveSpreadLocked(!locked)}
          testId="album-lock-spread"
        >
          {locked ? <Lock size={16} /> : <LockOpen size={16} />}
        </BarButton>
      </div>
      <AddMenus />
      <FlowButtons />
      <div className="album-bar__group">
        <BarButton action="edit.undo" label={t(ACTIONS['edit.undo'].labelKey)} onClick={undo} disabled={!canUndo} testId="album-undo">
          <Undo2 size={16} />
        </BarButton>
        <BarButton action="edit.redo" label={t(ACTIONS['edit.redo'].labelKey)} onClick={redo} disabled={!canRedo} testId="album-redo">
          <Redo2 size={16} />
        </BarButton>
      </div>
      <div className="album-bar__group">
        <BarButton action="view.zoomOut" label={t(ACTIONS['view.zoomOut'].labelKey)} onClick={() => zoomOut()}>
          <ZoomOut size={16} />
        </BarButton>
        <span className="album-bar__zoom" data-testid="album-zoom">
          {t('album.bar.zoomPercent', { percent: zoom })}
        </span>
        <BarButton action="view.zoomIn" label={t(ACTIONS['view.zoomIn'].labelKey)} onClick={() => zoomIn()}>
          <ZoomIn size={16} />
        </BarButton>
        <BarButton action="view.fit" label={t(ACTIONS['view.fit'].labelKey)} onClick={fitToScreen}>
          <Maximize size={16} />
        </BarButton>
      </div>
      {proofPill}
    </div>
  );
}

function NoticeLine() {
  const t = useT();
  const notice = useAlbumDocument((s) => s.notice);
  const reused = notice?.code === 'photo_reused' || notice?.code === 'photo_replaced_reused';
  const hold = useNoticeAutoDismiss(notice, reused || notice?.code === 'parent_album', () => showNotice(null));
  useEffect(() => logAlbumNotices(), []);
  if (!notice) return null;
  return (
    <div className={`album-notice album-notice--${notice.kind}`} role={notice.kind === 'error' ? 'alert' : 'status'} data-testid="album-notice" data-kind={notice.kind} {...hold}>
      <span>{t(notice.key, notice.params)}</span>
      {reused && (
        <span className="album-notice__actions">
          <button
            type="button"
            className="album-notice__action"
            onClick={() => {
              showNotice(null);
              goToSpread(Number(notice.params?.spreadIndex ?? 0));
            }}
          >
            {t('album.addPhoto.show')}
          </button>
          <button
            type="button"
            className="album-notice__action"
            onClick={() => {
              showNotice(null);
              undo();
            }}
          >
            {t('album.addPhoto.undo')}
          </button>
        </span>
      )}
      {notice.code === 'parent_album' && (
        <button type="button" className="album-notice__action" data-testid="album-open-parent" onClick={() => void openByPath(String(notice.params?.path ?? '')).catch(() => undefined)}>
          {t('resize.openParent')}
        </button>
      )}
      <button type="button" className="album-notice__close" aria-label={t('common.close')} onClick={() => showNotice(null)}>
        <Minus size={14} />
      </button>
    </div>
  );
}

const NUDGE_KEYS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

/** The history depth follows the preference `undoDepth` once the settings have loaded. */
function useUndoDepthPreference(): void {
  const loaded = useAppFacts((s) => s.preferencesLoaded);
  useEffect(() => {
    if (loaded) setUndoDepth(currentPreferences()?.general.undoDepth);
  }, [loaded]);
}

/** What other screens show inside the studio; the app hands them in. */
export interface AlbumStudioSlots {
  /** At the end of the studio bar: the soft proof's pill. */
  proofPill?: ReactNode;
  /** Over the canvas, under the elements: the soft proof. */
  proofLayer?: ReactNode;
  /** The windows the studio opens and their status (print export, collecting originals). */
  windows?: ReactNode;
}

export function AlbumStudio({ proofPill, proofLayer, windows }: AlbumStudioSlots = {}) {
  useEffect(() => bindProject(), []);
  useEffect(() => registerCarriedFaces(), []);
  // Drops and "Add to Album" read the photo library's records.
  useEffect(
    () =>
      registerLibraryPhotos(() =>
        usePhotoLibrary
          .getState()
          .assets.filter((p) => (p.widthPx ?? 0) > 0 && (p.heightPx ?? 0) > 0)
          .map((p) => ({ id: p.id, widthPx: p.widthPx as number, heightPx: p.heightPx as number, capturedAtIso: p.capturedAtIso })),
      ),
    [],
  );
  // Smart crop and the layouts read the analyses the analysis store holds.
  useEffect(() => registerPhotoAnalyses((photoId) => useAnalyses.getState().analyses[photoId] ?? null), []);
  // A frame shows the missing-photo state for a library photo whose file the project lacks.
  useEffect(
    () =>
      registerMissingCheck((photoId) => {
        const photo = usePhotoLibrary.getState().assets.find((p) => p.id === photoId);
        return photo !== undefined && projectStore.get().missingFiles.includes(photo.absolutePath);
      }),
    [],
  );
  // "Suggest cover" weighs the library's photos by their marks.
  useEffect(
    () =>
      registerSuggestionPhotos(() =>
        usePhotoLibrary.getState().assets.map((p) => {
          const mark = culling.entry(p.id);
          return { id: p.id, widthPx: p.widthPx ?? 0, heightPx: p.heightPx ?? 0, flag: mark.flag, rating: mark.rating };
        }),
      ),
    [],
  );
  useUndoDepthPreference();
  useEditorFacts();
  useEditorActions();
  const onKeyDown = (event: KeyboardEvent) => {
    const step = NUDGE_KEYS[event.key];
    if (step && selectedFrameIds().length > 0 && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      const mm = event.shiftKey ? 10 : 1;
      void nudgePhotos(step[0] * mm, step[1] * mm);
    } else if ((event.key === 'x' || event.key === 'X') && !event.ctrlKey && !event.metaKey && !event.altKey && !isTyping(event.target)) {
      const swapped = runSwapCommand();
      if (swapped) report(swapped);
    } else if (event.key === 'Escape') {
      // Escape disarms an armed swap first, else clears the selection.
      if (usePhotoSelection.getState().swapSourceId !== null) photoSelection.disarmSwap();
      else clearAllSelections();
    } else if (event.key === 'PageDown') {
      nextSpread();
    } else if (event.key === 'PageUp') {
      prevSpread();
    } else if (event.key === 'Home') {
      goToSpread(0);
    }
  };
  return (
    <div className="album-studio" data-testid="album-studio" onKeyDown={onKeyDown}>
      <StudioBar proofPill={proofPill} />
      <NoticeLine />
      <div className="album-studio__work">
        <Canvas proofLayer={proofLayer} />
        <ClientNotesPanel />
        <Inspector />
        <FlowLayer />
      </div>
      <LiveSyncStatusLine />
      <SpreadStrip />
      <ResizeDialog />
      <LayoutLayer />
      <NewAlbumDialog />
      <AlbumInfoDialog />
      <BookPreview />
      {windows}
    </div>
  );
}
