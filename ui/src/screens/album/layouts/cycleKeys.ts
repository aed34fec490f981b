// The Space gesture of the album canvas: Space steps to the next layout and Shift+Space to the
// previous one on release, unless a pointer was pressed meanwhile (the canvas pans instead),
// a text is being edited, a suggestions session is open or the focus is in a field.
import { useAppFacts } from '../../../state/world/appWorld';
import { tkey } from '../../../i18n';
import { showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import { useTextSelection } from '../../../state/album/selection';
import { cycleLayout, type CycleResult } from '../../../state/album/layouts/cycle';
import { useLayoutSuggestions } from '../../../state/album/layouts/suggestionsStore';

const REFUSAL_KEYS = {
  no_spread: tkey('layoutCycle.refusal.noSpread'),
  locked: tkey('spread.lock.spreadBlocked'),
  too_few_photos: tkey('layoutCycle.refusal.noPhotos'),
  no_candidates: tkey('layoutCycle.none'),
} as const;

export function showCycleRefusal(result: CycleResult): void {
  if (!result.ok) showNotice({ kind: 'error', key: REFUSAL_KEYS[result.reason] });
}

const FIELD = 'input, textarea, select, button, [contenteditable=""], [contenteditable="true"]';

function gestureAllowed(event: KeyboardEvent): boolean {
  if (event.metaKey || event.ctrlKey || event.altKey) return false;
  const target = event.target as Element | null;
  if (target instanceof Element && target.closest(FIELD)) return false;
  if (!(target instanceof Element) || !target.closest('[data-testid="album-studio"]')) return false;
  if (useLayoutSuggestions.getState().session !== null) return false;
  if (useTextSelection.getState().editingTextId !== null || useAppFacts.getState().album.storyboardOpen) return false;
  return useAlbumDocument.getState().activeSurfaceKind === 'spread';
}

/** Installs the gesture on the window; returns its removal. */
export function installCycleKeys(): () => void {
  let armed: { shift: boolean; panned: boolean } | null = null;
  const down = (event: KeyboardEvent) => {
    if (event.code !== 'Space' || event.repeat) return;
    armed = gestureAllowed(event) ? { shift: event.shiftKey, panned: false } : null;
  };
  const pointer = () => {
    if (armed) armed.panned = true;
  };
  const up = (event: KeyboardEvent) => {
    if (event.code !== 'Space' || !armed) return;
    const gesture = armed;
    armed = null;
    if (!gesture.panned) showCycleRefusal(cycleLayout(gesture.shift ? -1 : 1));
  };
  window.addEventListener('keydown', down, true);
  window.addEventListener('keyup', up, true);
  window.addEventListener('pointerdown', pointer, true);
  window.addEventListener('mousedown', pointer, true);
  return () => {
    window.removeEventListener('keydown', down, true);
    window.removeEventListener('keyup', up, true);
    window.removeEventListener('pointerdown', pointer, true);
    window.removeEventListener('mousedown', pointer, true);
  };
}
