// Layers and arrangement, shapes, mirroring and background edits of the active surface:
// stacking, lock and visibility, groups, names, inspector geometry, align, distribute and
// match size; adding and editing shapes; mirroring the spread; gradient stops. Each one step.
import {
  addGradientStop,
  alignMoves,
  applyGeometry,
  arrangeOrder,
  arrangeUnits,
  defaultShapeFill,
  distributeMoves,
  fail,
  geometryIsFinite,
  matchSizeGeometry,
  mirrorBlock,
  mirroredSpread,
  MIRROR_BLOCK_TEXTS,
  moveInOrder,
  movesToGeometry,
  newShapeFrame,
  normalizeSpread,
  nowIso,
  ok,
  patchedShape,
  removeGradientStop,
  renumber,
  insertShapeBelowTexts,
  spreadSurface as spreadSurfaceOf,
  type AlignEdge,
  type AlignScope,
  type Album,
  type ArrangeDirection,
  type Background,
  type GeometryChange,
  type GradientStop,
  type Result,
  type ShapeKind,
  type ShapePatch,
  type SpreadElement,
} from '../../engine/album';
import { tkey } from '../../i18n';
import { HERO_REFUSAL_TEXTS, makeHero, type HeroRefusal } from '../../engine/layout';
import { showNotice, useAlbumDocument } from './documentStore';
import { editActiveSurface, editAlbum, lockRefusal, replaceSpreadElements } from './editPath';
import { newElementId, pageForNewElement } from './frameOperations';
import { photoSelection, selectedElementIds, textSelection } from './selection';
import { setActiveSpreadBackground } from './albumOperations';
import { photoAnalysis } from './photoSource';

export const LAYER_MESSAGES = {
  nothingSelected: 'Nothing is selected.',
  layerGone: 'The layer no longer exists.',
  groupTwo: 'Select at least two layers to group them.',
  geometry: 'Element geometry must be finite.',
  nothingToArrange: 'Nothing to arrange.',
  noShape: 'No shape is selected.',
  shapeGone: 'The shape is no longer on this spread.',
} as const;

export const MIRROR_BLOCK_KEYS = {
  cover: tkey('album.mirror.block.cover'),
  spread_locked: tkey('album.mirror.block.spreadLocked'),
  single_page: tkey('album.mirror.block.singlePage'),
  layer_locked: tkey('album.mirror.block.layerLocked'),
} as const;

const ARRANGE_LABELS: Record<ArrangeDirection, string> = {
  front: 'Bring to front',
  forward: 'Bring forward',
  backward: 'Send backward',
  back: 'Send to back',
};

export function arrangeSelection(direction: ArrangeDirection): Result<number | undefined> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(LAYER_MESSAGES.nothingSelected);
  return editActiveSurface<number>(ARRANGE_LABELS[direction], (album, index) => {
    const elements = album.spreads[index].elements;
    const wanted = new Set(ids);
    const moved = new Set(elements.filter((e) => wanted.has(e.id) && !e.locked).map((e) => e.id));
    if (moved.size === 0) return lockRefusal('layer-locked');
    const next = renumber(elements, arrangeOrder(elements, moved, direction));
    return ok({
      album: next.every((e, i) => e === elements[i]) ? album : replaceSpreadElements(album, index, next),
      value: elements.length,
    });
  });
}

export function moveLayerTo(id: string, position: number): Result<undefined> {
  const result = editActiveSurface('Reorder layer', (album, index) => {
    const elements = album.spreads[index].elements;
    const element = elements.find((e) => e.id === id);
    if (!element) return fail(LAYER_MESSAGES.layerGone);
    if (element.locked) return lockRefusal('layer-locked');
    const next = renumber(elements, moveInOrder(elements, id, position));
    return ok({ album: next.every((e, i) => e === elements[i]) ? album : replaceSpreadElements(album, index, next) });
  });
  return result.ok ? ok(undefined) : result;
}

function mapElements(album: Album, index: number, change: (e: SpreadElement) => SpreadElement): Album {
  const elements = album.spreads[index].elements;
  const next = elements.map(change);
  return next.every((e, i) => e === elements[i]) ? album : replaceSpreadElements(album, index, next);
}

export function toggleSelectionVisibility(): Result<undefined> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(LAYER_MESSAGES.nothingSelected);
  const result = editActiveSurface('Toggle visibility', (album, index) => {
    const wanted = new Set(ids);
    const unlocked = album.spreads[index].elements.filter((e) => wanted.has(e.id) && !e.locked);
    if (unlocked.length === 0) return lockRefusal('layer-locked');
    const show = unlocked.every((e) => e.visible === false);
    const targets = new Set(unlocked.map((e) => e.id));
    return ok({
      album: mapElements(album, index, (e) => (targets.has(e.id) && (e.visible !== false) !== show ? { ...e, visible: show } : e)),
    });
  });
  return result.ok ? ok(undefined) : result;
}

export function toggleLayerLock(id: string): Result<undefined> {
  const result = editActiveSurface('Toggle lock', (album, index) => {
    if (!album.spreads[index].elements.some((e) => e.id === id)) return fail(LAYER_MESSAGES.layerGone);
    return ok({ album: mapElements(album, index, (e) => (e.id === id ? { ...e, locked: !e.locked } : e)) });
  });
  return result.ok ? ok(undefined) : result;
}

export function toggleLayerVisibility(id: string): Result<undefined> {
  const result = editActiveSurface('Toggle visibility', (album, index) => {
    const element = album.spreads[index].elements.find((e) => e.id === id);
    if (!element) return fail(LAYER_MESSAGES.layerGone);
    if (element.locked) return lockRefusal('layer-locked');
    return ok({ album: mapElements(album, index, (e) => (e.id === id ? { ...e, visible: e.visible === false } : e)) });
  });
  return result.ok ? ok(undefined) : result;
}

export function groupSelection(): Result<string | undefined> {
  const ids = selectedElementIds();
  if (ids.length < 2) return fail(LAYER_MESSAGES.groupTwo);
  return editActiveSurface<string>('Group layers', (album, index) => {
    const wanted = new Set(ids);
    const unlocked = new Set(album.spreads[index].elements.filter((e) => wanted.has(e.id) && !e.locked).map((e) => e.id));
    if (unlocked.size < 2) return lockRefusal('layer-locked');
    const group = newElementId('group');
    return ok({ album: mapElements(album, index, (e) => (unlocked.has(e.id) ? { ...e, groupId: group } : e)), value: group });
  });
}

export function ungroupSelection(): Result<undefined> {
  const ids = selectedElementIds();
  if (ids.length === 0) return fail(LAYER_MESSAGES.nothingSelected);
  const result = editActiveSurface('Ungroup layers', (album, index) => {
    const wanted = new Set(ids);
    const unlocked = album.spreads[index].elements.filter((e) => wanted.has(e.id) && !e.locked);
    if (unlocked.length === 0) return lockRefusal('layer-locked');
    const groups = new Set(unlocked.map((e) => e.groupId).filter((g): g is string => typeof g === 'string'));
    return ok({
      album: mapElements(album, index, (e) =>
        typeof e.groupId === 'string' && groups.has(e.groupId) && !e.locked ? { ...e, groupId: null } : e,
      ),
    });
  });
  return result.ok ? ok(undefined) : result;
}

export function renameLayer(id: string, text: string): Result<undefined> {
  const name = text.trim();
  const result = editActiveSurface('Rename layer', (album, index) => {
    if (!album.spreads[index].elements.some((e) => e.id === id)) return fail(LAYER_MESSAGES.layerGone);
    return ok({
      album: mapElements(album, index, (e) => {
        if (e.id !== id || (e.name ?? '') === name) return e;
        if (name) return { ...e, name };
        const { name: _gone, ...rest } = e;
        return rest as SpreadElement;
      }),
    });
  });
  return result.ok ? ok(undefined) : result;
}

const sameGeometry = (a: SpreadElement, b: SpreadElement) =>
  a.xMm === b.xMm && a.yMm === b.yMm && a.widthMm === b.widthMm && a.heightMm === b.heightMm && a.rotationDeg === b.rotationDeg;

export function applyElementGeometry(changes: ReadonlyMap<string, GeometryChange>, label: string): Result<number> {
  if (changes.size === 0) return ok(0);
  for (const change of changes.values()) if (!geometryIsFinite(change)) return fail(LAYER_MESSAGES.geometry);
  let count = 0;
  const result = editActiveSurface<number>(label, (album, index, surface) => {
    count = 0;
    const next = mapElements(album, index, (e) => {
      const change = changes.get(e.id);
      if (!change || e.locked) return e;
      const moved = applyGeometry(e, change, surface);
      if (sameGeometry(moved, e)) return e;
      count++;
      return moved;
    });
    return ok({ album: next, value: count });
  });
  return result.ok ? ok(result.value ?? 0) : result;
}

function unitsOfSelection() {
  const state = useAlbumDocument.getState();
  const elements = state.album.spreads[state.activeSpreadIndex]?.elements ?? [];
  return { elements, units: arrangeUnits(elements, selectedElementIds()) };
}

export function alignSelection(edge: AlignEdge, scope: AlignScope): Result<number> {
  const { elements, units } = unitsOfSelection();
  if (units.length === 0) return fail(LAYER_MESSAGES.nothingToArrange);
  const surfaceState = useAlbumDocument.getState();
  const spread = surfaceState.album.spreads[surfaceState.activeSpreadIndex];
  const whole = units.length === 1 && units[0].ids.length > 1;
  const effective = scope === 'selection' && whole ? 'page' : scope;
  if (effective === 'selection' && units.length < 2) return ok(0);
  const moves = alignMoves(units, edge, effective, spreadSurfaceOf(spread));
  return applyElementGeometry(movesToGeometry(elements, moves), 'Align');
}

export function distributeSelection(axis: 'horizontal' | 'vertical'): Result<number> {
  const { elements, units } = unitsOfSelection();
  return applyElementGeometry(movesToGeometry(elements, distributeMoves(units, axis)), 'Distribute');
}

export function matchSelectionSize(dimension: 'width' | 'height' | 'both'): Result<number> {
  const { elements, units } = unitsOfSelection();
  return applyElementGeometry(matchSizeGeometry(elements, units, dimension), 'Match size');
}

export function addShape(kind: ShapeKind): Result<string | undefined> {
  if (useAlbumDocument.getState().activeSurfaceKind === 'cover') return fail('cover');
  const id = newElementId('shape');
  const result = editActiveSurface<string>('Add shape', (album, index, surface) => {
    const spread = album.spreads[index];
    const page = pageForNewElement(spread.elements, surface);
    const frame = newShapeFrame(kind, { ...page, yMm: surface.trimRectMm.yMm, heightMm: surface.trimRectMm.heightMm }, surface.trimRectMm);
    const shape: SpreadElement = {
      id,
      kind: 'shape',
      shape: kind,
      ...frame,
      rotationDeg: 0,
      zIndex: 0,
      locked: false,
      opacity: 1,
      visible: true,
      groupId: null,
      blendMode: 'normal',
      shadow: null,
      fillHex: defaultShapeFill(spread.background, album.settings.backgroundColor),
    };
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread(
      { ...spread, elements: insertShapeBelowTexts(spread.elements, shape) },
      album.settings.backgroundColor,
    );
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() }, value: id });
  });
  if (result.ok) {
    photoSelection.clearSelection();
    textSelection.selectText(id);
  }
  return result;
}

export function editShapes(ids: readonly string[], patch: ShapePatch, label: string): Result<number> {
  if (ids.length === 0) return fail(LAYER_MESSAGES.noShape);
  const wanted = new Set(ids);
  let count = 0;
  const result = editActiveSurface<number>(label, (album, index, surface) => {
    const shapes = album.spreads[index].elements.filter((e) => e.kind === 'shape' && wanted.has(e.id));
    if (shapes.length === 0) return fail(LAYER_MESSAGES.shapeGone);
    const patched = new Map(shapes.map((s) => [s.id, patchedShape(s, patch, surface.trimRectMm)]));
    const changedShapes = shapes.filter((s) => JSON.stringify(patched.get(s.id)) !== JSON.stringify(s));
    if (changedShapes.length === 0) return ok({ album, value: 0 });
    if (changedShapes.some((s) => s.locked)) return lockRefusal('layer-locked');
    const changedIds = new Set(changedShapes.map((s) => s.id));
    count = changedIds.size;
    const spread = album.spreads[index];
    const elements = spread.elements.map((e) => (changedIds.has(e.id) ? (patched.get(e.id) as SpreadElement) : e));
    const spreads = album.spreads.slice();
    spreads[index] = normalizeSpread({ ...spread, elements }, album.settings.backgroundColor);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() }, value: count });
  });
  return result.ok ? ok(result.value ?? 0) : result;
}

export const HERO_REFUSAL_KEYS: Record<HeroRefusal, string> = {
  notPhoto: tkey('album.hero.refusal.notPhoto'),
  locked: tkey('album.hero.refusal.locked'),
  alreadyHero: tkey('album.hero.refusal.alreadyHero'),
  duplicate: tkey('album.hero.refusal.duplicate'),
  noLayout: tkey('album.hero.refusal.noLayout'),
};

/** "Make Hero" on the active spread: one step, or the refusal's text as an error notice. */
export function makeHeroOfFrame(elementId: string): Result<undefined> {
  const state = useAlbumDocument.getState();
  if (state.activeSurfaceKind === 'cover') return fail('cover');
  const index = state.activeSpreadIndex;
  const outcome = makeHero(state.album, index, elementId, true, photoAnalysis);
  if ('refusal' in outcome) {
    showNotice({ kind: 'error', key: HERO_REFUSAL_KEYS[outcome.refusal] });
    return fail(HERO_REFUSAL_TEXTS[outcome.refusal]);
  }
  const result = editAlbum('Make hero', () => ok({ album: outcome.album, activeIndex: index }));
  return result.ok ? ok(undefined) : result;
}

export function mirrorActiveSpread(): Result<undefined> {
  const state = useAlbumDocument.getState();
  const index = state.activeSpreadIndex;
  const block = mirrorBlock(state.album.spreads[index], state.activeSurfaceKind === 'cover');
  if (block) {
    showNotice({ kind: 'error', key: MIRROR_BLOCK_KEYS[block] });
    return fail(MIRROR_BLOCK_TEXTS[block]);
  }
  const result = editAlbum('Mirror spread', (album) => {
    const spreads = album.spreads.slice();
    spreads[index] = mirroredSpread(spreads[index]);
    return ok({ album: { ...album, spreads, updatedAtIso: nowIso() } });
  });
  return result.ok ? ok(undefined) : result;
}

const gradientStops = (background: Background | undefined): GradientStop[] =>
  Array.isArray(background?.stops) ? (background.stops as GradientStop[]) : [];

/** "Add Color Stop" and "Remove Color Stop" of the gradient editor. */
export function addBackgroundStop(): Result<undefined> {
  const state = useAlbumDocument.getState();
  const background = state.album.spreads[state.activeSpreadIndex]?.background;
  if (!background || !background.kind.endsWith('_gradient')) return ok(undefined);
  const stops = gradientStops(background);
  const next = addGradientStop(stops);
  return next.length === stops.length ? ok(undefined) : setActiveSpreadBackground({ ...background, stops: next });
}

export function removeBackgroundStop(at: number): Result<undefined> {
  const state = useAlbumDocument.getState();
  const background = state.album.spreads[state.activeSpreadIndex]?.background;
  if (!background || !background.kind.endsWith('_gradient')) return ok(undefined);
  const stops = gradientStops(background);
  const next = removeGradientStop(stops, at);
  return next.length === stops.length ? ok(undefined) : setActiveSpreadBackground({ ...background, stops: next });
}
