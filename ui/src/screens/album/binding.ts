// The album design studio's side that works from the start, before the studio's screens have
// loaded: the open project's binding, the facts the menus' rules read, and the editor's
// commands and actions (the flow, the templates, the book preview), so a menu item or a
// shortcut used early runs rather than doing nothing. The editor's operations and the engines
// behind them are a part of their own (editorPart.ts) that loads after the start-up; a
// command used before then loads it and runs.
import { useEffect } from 'react';
import { useAction } from '../../commands/actionManager';
import { provideCommands, provideFacts, useAppFacts } from '../../state/world/appWorld';
import { lazyPart, noticePartFailure, useLoadedPart } from '../../state/world/lazyPart';
import { currentPreferences } from '../../state/settings/bootstrap';
import { isImage, spreadLockState } from '../../engine/album';
import { setUndoDepth, useAlbumDocument } from '../../state/album/documentStore';
import { bindProject } from '../../state/album/projectBinding';
import { currentSpreadRule } from '../../state/album/spreadRule';
import { usePhotoSelection, useTextSelection } from '../../state/album/selection';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { useStyleClipboard } from '../../state/album/styleClipboard';
import { useBookPreviewStore } from '../../state/studio/studioStore';
import { logAlbumNotices } from './layouts/noticeDismiss';
import { openTemplates } from './layouts/templatesDialogStore';
import { toggleStoryboard, useStoryboard } from './flow/storyboardStore';
import { EDITOR_COMMAND_IDS } from './editorCommandIds';

/** The editor's operations; a command used before they have loaded waits for them and runs. */
export const editorPart = lazyPart('album-editor', () => import('./editorPart'), noticePartFailure);

// Until the operations have loaded (right after the start-up, while the launch card still
// shows) nothing can be selected, as the studio's screens come with them; the checks that
// need them answer "not now" and are computed once they arrive.
const NO_SELECTION_FACTS = {
  photoSelected: false,
  canMirror: false,
  canFlip: false,
  canResetStyle: false,
  canAlign: false,
  canGroup: false,
  canUngroup: false,
  canStraighten: false,
  canQuickAdjust: false,
  canMatchSpread: false,
};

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
  const part = useLoadedPart(editorPart);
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
        ...(part ? part.selectionFacts(album.spreads[activeIndex], [...frameSet, ...textSet], onCover) : NO_SELECTION_FACTS),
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
    part,
  ]);
}

// Each command runs in the editor's part, loaded first if need be.
const EDITOR_COMMANDS = Object.fromEntries(
  EDITOR_COMMAND_IDS.map((id) => [id, () => editorPart.call((part) => part.EDITOR_COMMANDS[id]())]),
);

function useEditorActions(): void {
  const rule = currentSpreadRule();
  const count = useAlbumDocument((s) => s.album.spreads.length);
  const activeLock = useAlbumDocument((s) => spreadLockState(s.album.spreads[s.activeSpreadIndex]));
  useEffect(() => provideCommands(EDITOR_COMMANDS), []);
  useAction('album.addSpread', () => editorPart.call((part) => void part.addSpread(rule)), count < rule.max);
  useAction(
    'album.deleteSpread',
    () => editorPart.call((part) => void part.deleteSpread(useAlbumDocument.getState().activeSpreadIndex, rule)),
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
  const libraryHasPhotos = usePhotoLibrary((s) => s.assets.length > 0);
  useAction('album.autoFlow', openAutoFlow);
  useEffect(() => provideFacts({ album: { libraryHasPhotos } }), [libraryHasPhotos]);
  useEffect(() => provideCommands({ 'view.storyboard': toggleStoryboard }), []);
  useEffect(() => provideFacts({ album: { storyboardOpen } }), [storyboardOpen]);
  useEffect(() => provideCommands({ 'album.templates': openTemplates }), []);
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
  // The operations' own registrations start once they have loaded, before any command
  // that waited for them runs.
  useEffect(() => {
    let unbind: (() => void) | undefined;
    const bind = () => {
      unbind ??= editorPart.loaded()?.bindEditor();
    };
    bind();
    const stop = editorPart.subscribe(bind);
    return () => {
      stop();
      unbind?.();
    };
  }, []);
  useUndoDepthPreference();
  useEditorFacts();
  useEditorActions();
}
