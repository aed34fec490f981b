// What is selected on the surface being edited: photo frames in one store (with the canvas
// tool, the aspect lock and the armed swap), texts and shapes in another (with in-place
// editing). Ids only; never saved and never in the undo history.
import { create } from 'zustand';

export interface PhotoSelectionState {
  selectedPlacementId: string | null;
  selectedPlacementIds: ReadonlySet<string>;
  tool: 'move' | 'crop';
  aspectLocked: boolean;
  swapSourceId: string | null;
  notice: { kind: 'error' | 'info'; message: string } | null;
}

const photoInitial = (): PhotoSelectionState => ({
  selectedPlacementId: null,
  selectedPlacementIds: new Set(),
  tool: 'move',
  aspectLocked: false,
  swapSourceId: null,
  notice: null,
});

export const usePhotoSelection = create<PhotoSelectionState>(() => photoInitial());

const photo = () => usePhotoSelection.getState();

export const photoSelection = {
  selectPlacement(id: string | null): void {
    usePhotoSelection.setState({ selectedPlacementId: id, selectedPlacementIds: new Set(id === null ? [] : [id]), swapSourceId: null });
  },
  togglePlacement(id: string): void {
    const ids = new Set(photo().selectedPlacementIds);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    const primary = ids.has(id) ? id : (ids.values().next().value ?? null);
    usePhotoSelection.setState({ selectedPlacementIds: ids, selectedPlacementId: primary, swapSourceId: null });
  },
  selectAllPlacements(ids: readonly string[], primary?: string | null): void {
    const set = new Set(ids);
    const chosen = primary === undefined || primary === null ? (ids[0] ?? null) : set.has(primary) ? primary : null;
    usePhotoSelection.setState({ selectedPlacementIds: set, selectedPlacementId: chosen, swapSourceId: null });
  },
  setPrimaryPlacement(id: string): void {
    const ids = new Set(photo().selectedPlacementIds);
    ids.add(id);
    usePhotoSelection.setState({ selectedPlacementId: id, selectedPlacementIds: ids });
  },
  clearSelection(): void {
    usePhotoSelection.setState({ selectedPlacementId: null, selectedPlacementIds: new Set(), swapSourceId: null });
  },
  setTool(tool: PhotoSelectionState['tool']): void {
    usePhotoSelection.setState({ tool });
  },
  setAspectLocked(aspectLocked: boolean): void {
    usePhotoSelection.setState({ aspectLocked });
  },
  toggleAspectLocked(): void {
    usePhotoSelection.setState({ aspectLocked: !photo().aspectLocked });
  },
  armSwap(id: string): void {
    usePhotoSelection.setState({ selectedPlacementId: id, selectedPlacementIds: new Set([id]), swapSourceId: id });
  },
  disarmSwap(): void {
    usePhotoSelection.setState({ swapSourceId: null });
  },
  showNotice(notice: PhotoSelectionState['notice']): void {
    usePhotoSelection.setState({ notice });
  },
  dismissNotice(): void {
    usePhotoSelection.setState({ notice: null });
  },
  reset(): void {
    usePhotoSelection.setState(photoInitial(), true);
  },
};

export interface TextSelectionState {
  selectedTextId: string | null;
  selectedTextIds: ReadonlySet<string>;
  editingTextId: string | null;
  selectAllOnEdit: boolean;
  toolbarAnchorMm: { x: number; y: number } | null;
}

const textInitial = (): TextSelectionState => ({
  selectedTextId: null,
  selectedTextIds: new Set(),
  editingTextId: null,
  selectAllOnEdit: false,
  toolbarAnchorMm: null,
});

export const useTextSelection = create<TextSelectionState>(() => textInitial());
const text = () => useTextSelection.getState();
const endEdit = { editingTextId: null, selectAllOnEdit: false };

export const textSelection = {
  selectText(id: string | null): void {
    useTextSelection.setState({ selectedTextId: id, selectedTextIds: new Set(id === null ? [] : [id]), ...endEdit });
  },
  toggleText(id: string): void {
    const ids = new Set(text().selectedTextIds);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    const primary = ids.has(id) ? id : (ids.values().next().value ?? null);
    const editing = text().editingTextId;
    const keep = editing !== null && ids.has(editing);
    useTextSelection.setState({ selectedTextIds: ids, selectedTextId: primary, ...(keep ? {} : endEdit) });
  },
  selectAllTexts(ids: readonly string[], primary?: string | null): void {
    const set = new Set(ids);
    const chosen = primary === undefined || primary === null ? (ids[0] ?? null) : set.has(primary) ? primary : null;
    useTextSelection.setState({ selectedTextIds: set, selectedTextId: chosen, ...endEdit });
  },
  clearSelection(): void {
    useTextSelection.setState({ selectedTextId: null, selectedTextIds: new Set(), ...endEdit });
  },
  beginInlineEdit(id: string, options: { selectAll?: boolean } = {}): void {
    useTextSelection.setState({
      selectedTextId: id,
      selectedTextIds: new Set([id]),
      editingTextId: id,
      selectAllOnEdit: options.selectAll === true,
    });
  },
  consumeSelectAllOnEdit(): boolean {
    const was = text().selectAllOnEdit;
    if (was) useTextSelection.setState({ selectAllOnEdit: false });
    return was;
  },
  endInlineEdit(): void {
    useTextSelection.setState(endEdit);
  },
  setToolbarAnchorMm(anchor: TextSelectionState['toolbarAnchorMm']): void {
    useTextSelection.setState({ toolbarAnchorMm: anchor });
  },
  reset(): void {
    useTextSelection.setState(textInitial(), true);
  },
};

/** The photo frames the element operations act on: the set, or the primary alone. */
export function selectedFrameIds(): string[] {
  const { selectedPlacementIds, selectedPlacementId } = photo();
  if (selectedPlacementIds.size) return [...selectedPlacementIds];
  return selectedPlacementId ? [selectedPlacementId] : [];
}

/** Every selected element id: photo frames, then texts and shapes. */
export function selectedElementIds(): string[] {
  const ids = new Set(selectedFrameIds());
  for (const id of text().selectedTextIds) ids.add(id);
  const primary = text().selectedTextId;
  if (primary) ids.add(primary);
  return [...ids];
}

export function clearAllSelections(): void {
  photoSelection.clearSelection();
  textSelection.clearSelection();
}
