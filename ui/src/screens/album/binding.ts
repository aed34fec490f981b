// The album design studio's side that works from the start, before the studio's screens have
// loaded: the open project's binding, the sources the album operations read, the facts the
// menus' rules read, and the editor's commands and actions (the flow, the templates, the
// book preview), so a menu item or a shortcut used early runs rather than doing nothing.
import { useEffect } from 'react';
import { useAction } from '../../commands/actionManager';
import { provideCommands, provideFacts, useAppFacts } from '../../state/world/appWorld';
import { currentPreferences } from '../../state/settings/bootstrap';
import { arrangeUnits, hasResettableStyle, isImage, mirrorBlock, spreadLockState, type Spread } from '../../engine/album';
import { report } from './inspector/controls';
import { addEmptyFrame, duplicateSelection } from '../../state/album/frameOperations';
import {
  addShape,
  alignSelection,
  arrangeSelection,
  groupSelection,
  mirrorActiveSpread,
  toggleSelectionVisibility,
  ungroupSelection,
} from '../../state/album/layerOperations';
import { copyStyle, flipFrames, pasteStyle, resetAllAdjustments, useStyleClipboard } from '../../state/album/styleOperations';
import { addText } from '../../state/album/textOperations';
import { registerCarriedFaces } from '../../components/text/fonts';
import { registerLibraryPhotos, registerMissingCheck, registerPhotoAnalyses } from '../../state/album/photoSource';
import { useAnalyses } from '../../state/analysis/analysisStore';
import { autoAdjust, autoAdjustBlock, autoStraighten, matchPlan, matchSpreadColors } from '../../state/analysis/quickAdjust';
import { projectStore } from '../../state/project/projectStore';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { redo, setUndoDepth, undo, useAlbumDocument } from '../../state/album/documentStore';
import { addSpread, deleteSelectedElements, deleteSpread, toggleSelectionLock } from '../../state/album/editPath';
import { fitToScreen, goToCover, toggleGuide, zoomIn, zoomOut, zoomTo100Percent } from '../../state/album/navigation';
import { bindProject } from '../../state/album/projectBinding';
import { currentSpreadRule } from '../../state/album/spreadRule';
import {
  clearAllSelections,
  photoSelection,
  selectedFrameIds,
  textSelection,
  usePhotoSelection,
  useTextSelection,
} from '../../state/album/selection';
import '../../state/album/autoFlowAutomation';
import { registerSuggestionPhotos } from '../../state/album/cover/coverActions';
import { culling } from '../../state/library/cullingStore';
import { hasEditTarget } from '../../state/library/externalEditor';
import { openResizeDialog } from '../../state/album/albumDialogs';
import { useLayoutSuggestions } from '../../state/album/layouts/suggestionsStore';
import { useBookPreviewStore } from '../../state/studio/studioStore';
import { logAlbumNotices } from './layouts/noticeDismiss';
import { openTemplates } from './layouts/templatesDialogStore';
import { toggleStoryboard, useStoryboard } from './flow/storyboardStore';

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
  const untouched = useAlbumDocument((s) => !s.isDirty && s.undoStack.length === 0);
  const projectOpen = useAppFacts((s) => s.projectPath !== null);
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
        untouchedDefault: untouched && !projectOpen,
        hasPlacedPhoto: album.spreads.some((s) => s.elements.some((e) => isImage(e) && typeof e.photoId === 'string' && e.photoId !== '')),
        undoTop: undoStack[undoStack.length - 1] ?? null,
        // Ctrl+E has a photo to send: a selected frame's, else the library selection's.
        photoSelected: hasEditTarget(),
        ...selectionFacts(album.spreads[activeIndex], [...frameSet, ...textSet], onCover),
        textEditing,
        styleCopied,
      },
    });
  }, [
    undoStack,
    redoStack,
    album,
    guides,
    onCover,
    frames,
    texts,
    keyboardScope,
    frameSet,
    textSet,
    textEditing,
    styleCopied,
    activeIndex,
    librarySelection,
    untouched,
    projectOpen,
  ]);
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
    canStraighten:
      chosen.length === 1 &&
      isImage(chosen[0]) &&
      !chosen[0].locked &&
      typeof chosen[0].photoId === 'string' &&
      chosen[0].photoId !== '' &&
      chosen[0].fitMode !== 'fit',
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

/** The history depth follows the preference `undoDepth` once the settings have loaded. */
function useUndoDepthPreference(): void {
  const loaded = useAppFacts((s) => s.preferencesLoaded);
  useEffect(() => {
    if (loaded) setUndoDepth(currentPreferences()?.general.undoDepth);
  }, [loaded]);
}

/**
 * Opens the auto-flow wizard. The planning code comes with the studio's screens; used before
 * they have arrived, this waits for it and then opens.
 */
function openAutoFlow(): void {
  void import('./flow/openAutoFlow').then((m) => m.openAutoFlow());
}

/** The flow's, the templates' and the book preview's commands, and the facts they keep. */
function useStudioPartsActions(): void {
  const storyboardOpen = useStoryboard((s) => s.open);
  useAction('album.autoFlow', openAutoFlow);
  useEffect(() => provideCommands({ 'view.storyboard': toggleStoryboard }), []);
  useEffect(() => provideFacts({ album: { storyboardOpen } }), [storyboardOpen]);
  useEffect(() => provideCommands({ 'album.templates': openTemplates }), []);
  const layoutSession = useLayoutSuggestions((s) => s.session !== null);
  useEffect(() => provideFacts({ album: { layoutSession } }), [layoutSession]);
  useAction('view.bookPreview', () => {
    const preview = useBookPreviewStore.getState();
    preview.setOpen(!preview.open);
  });
  // The album's notices go to the notice log, whichever screen shows them.
  useEffect(() => logAlbumNotices(), []);
}

/** Binds the album design studio for as long as its pane is mounted. */
export function useAlbumStudioBinding(): void {
  useStudioPartsActions();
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
}
