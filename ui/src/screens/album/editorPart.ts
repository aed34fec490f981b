// The album editor's work behind the commands the entry offers (see binding.ts): the
// operations, the checks the menus' rules read about the selection, and what the operations
// read from the library and the analyses. It loads after the start-up, or with the first
// command used before then.
import { arrangeUnits, hasResettableStyle, isImage, mirrorBlock, type Spread } from '../../engine/album';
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
import { copyStyle, flipFrames, pasteStyle, resetAllAdjustments } from '../../state/album/styleOperations';
import { addText } from '../../state/album/textOperations';
import { registerCarriedFaces } from '../../components/text/fonts';
import { registerLibraryPhotos, registerMissingCheck, registerPhotoAnalyses } from '../../state/album/photoSource';
import { useAnalyses } from '../../state/analysis/analysisStore';
import { autoAdjust, autoAdjustBlock, autoStraighten, matchPlan, matchSpreadColors } from '../../state/analysis/quickAdjust';
import { projectStore } from '../../state/project/projectStore';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { redo, undo, useAlbumDocument } from '../../state/album/documentStore';
import { addSpread, deleteSelectedElements, deleteSpread, toggleSelectionLock } from '../../state/album/editPath';
import { fitToScreen, goToCover, toggleGuide, zoomIn, zoomOut, zoomTo100Percent } from '../../state/album/navigation';
import { clearAllSelections, photoSelection, selectedFrameIds, textSelection } from '../../state/album/selection';
import '../../state/album/autoFlowAutomation';
import { registerSuggestionPhotos } from '../../state/album/cover/coverActions';
import { culling } from '../../state/library/cullingStore';
import { openResizeDialog } from '../../state/album/albumDialogs';
import { hasEditTarget } from '../../state/library/externalEditor';
import { provideFacts } from '../../state/world/appWorld';
import { useLayoutSuggestions } from '../../state/album/layouts/suggestionsStore';
import type { EditorCommandId } from './editorCommandIds';

export { addSpread, deleteSpread };

/** The one selected photo frame of the active spread, for Auto straighten. */
function selectedStraightenFrame() {
  const state = useAlbumDocument.getState();
  const ids = selectedFrameIds();
  const found = ids.length === 1 ? state.album.spreads[state.activeSpreadIndex]?.elements.find((e) => e.id === ids[0]) : undefined;
  return found && isImage(found) ? found : null;
}

/** What the menus' rules read about the selection, the automatic photo steps included. */
export function selectionFacts(spread: Spread | undefined, selected: string[], onCover: boolean) {
  const elements = spread?.elements ?? [];
  const chosen = elements.filter((e) => selected.includes(e.id));
  const units = arrangeUnits(elements, selected);
  return {
    // Ctrl+E has a photo to send: a selected frame's, else the library selection's.
    photoSelected: hasEditTarget(),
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
export const EDITOR_COMMANDS: Record<EditorCommandId, () => void> = {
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

/**
 * Connects the editor's operations to the library, the analyses and the project, and keeps
 * the layout-session fact; returns the function that undoes it all.
 */
export function bindEditor(): () => void {
  registerCarriedFaces();
  // "Suggest cover" weighs the library's photos by their marks.
  registerSuggestionPhotos(() =>
    usePhotoLibrary.getState().assets.map((p) => {
      const mark = culling.entry(p.id);
      return { id: p.id, widthPx: p.widthPx ?? 0, heightPx: p.heightPx ?? 0, flag: mark.flag, rating: mark.rating };
    }),
  );
  const undoAll = [
    // Drops and "Add to Album" read the photo library's records.
    registerLibraryPhotos(() =>
      usePhotoLibrary
        .getState()
        .assets.filter((p) => (p.widthPx ?? 0) > 0 && (p.heightPx ?? 0) > 0)
        .map((p) => ({ id: p.id, widthPx: p.widthPx as number, heightPx: p.heightPx as number, capturedAtIso: p.capturedAtIso })),
    ),
    // Smart crop and the layouts read the analyses the analysis store holds.
    registerPhotoAnalyses((photoId) => useAnalyses.getState().analyses[photoId] ?? null),
    // A frame shows the missing-photo state for a library photo whose file the project lacks.
    registerMissingCheck((photoId) => {
      const photo = usePhotoLibrary.getState().assets.find((p) => p.id === photoId);
      return photo !== undefined && projectStore.get().missingFiles.includes(photo.absolutePath);
    }),
  ];
  let layoutSession = useLayoutSuggestions.getState().session !== null;
  provideFacts({ album: { layoutSession } });
  const stopSession = useLayoutSuggestions.subscribe((s) => {
    if ((s.session !== null) === layoutSession) return;
    layoutSession = s.session !== null;
    provideFacts({ album: { layoutSession } });
  });
  return () => {
    stopSession();
    for (const undoOne of undoAll) undoOne();
  };
}
