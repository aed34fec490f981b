// The culling workspace's keys, read on the window before anything else sees them. Ctrl stands
// for the Mac's Command and Alt for Option. Ignored while typing, in dialogs and menus, and
// without a session.
import { useEffect } from 'react';
import { isTextInput, normaliseKey } from '../../commands/keys';
import { cullModel, useCullStudioStore, type CullView, type CullZoom } from '../../state/culling/cullStudioStore';
import {
  cycleFace,
  decide,
  keepSeries,
  membersOf,
  openSeriesView,
  rate,
  step,
  stepSeries,
  toggleEdit,
  toggleLabel,
  zoomToFace,
} from '../../state/culling/decisions';
import { currentDialogRequest } from '../../state/dialogs/store';
import { sharingAsking } from '../../state/sharing/sharingStore';
import { seriesOf } from '../../engine/culling/frameModel';
import { useCullSizesStore } from '../../state/culling/layoutStores';
import { gridGeometry } from '../../engine/culling/geometry';

const LABEL_KEYS = { '6': 'red', '7': 'yellow', '8': 'green', '9': 'blue' } as const;

// The view and zoom to return to when a held Space or Z is released.
let held: { key: string; view: CullView; zoom: CullZoom | null } | null = null;

function releaseHold(): void {
  if (!held) return;
  const { view, zoom } = held;
  held = null;
  const s = useCullStudioStore.getState();
  s.setView(view);
  s.setZoom(zoom);
}

function blocked(event: KeyboardEvent): boolean {
  if (isTextInput(event.target)) return true;
  if (currentDialogRequest() !== null || document.querySelector('[role="dialog"],[role="alertdialog"]')) return true;
  const target = event.target as HTMLElement | null;
  if (
    target?.closest?.('[role="menu"],[role="menubar"]') &&
    ['Enter', ' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(event.key)
  )
    return true;
  // A focused resize handle takes the arrow keys for itself.
  if (target?.closest?.('[role="separator"]') && event.key.startsWith('Arrow')) return true;
  return false;
}

function gridColumns(): number {
  const el = document.querySelector('.cull-grid__scroll');
  return gridGeometry(el?.clientWidth || 1000, useCullSizesStore.getState().grid).columns;
}

/** Handles one key press; true when it was a culling key. */
export function handleCullKey(event: KeyboardEvent): boolean {
  const s = useCullStudioStore.getState();
  if (!s.session || blocked(event) || sharingAsking()) return false;
  const ctrl = event.ctrlKey || event.metaKey;
  const shift = event.shiftKey;
  const caps = event.getModifierState?.('CapsLock') ?? false;
  const key = normaliseKey(event);
  const view = s.view;

  if (ctrl) {
    if (key === 'z') {
      if (shift) s.redo();
      else s.undo();
      return true;
    }
    if (key === 'a' && !shift) {
      s.setSelection(
        cullModel(s).visible.map((i) => i.id),
        'replace',
      );
      return true;
    }
    if (key === 'd' && shift) {
      s.restorePreviousSelection();
      return true;
    }
    if (key === '=' || key === '+' || key === '-' || event.code === 'Equal' || event.code === 'Minus') {
      const larger = key === '=' || key === '+' || event.code === 'Equal';
      useCullSizesStore.getState().step(view === 'grid' ? 'grid' : 'card', larger ? 1 : -1);
      return true;
    }
    return false;
  }
  if (event.altKey) {
    if (key === 's') {
      keepSeries('suggested');
      return true;
    }
    return false;
  }

  if (view === 'series' && /^[1-9]$/.test(key)) {
    const active = s.activeInspectorId ? cullModel(s).byId.get(s.activeInspectorId) : undefined;
    const series = active ? seriesOf(active) : null;
    const member = series === null ? undefined : membersOf(series)[Number(key) - 1];
    if (member) s.click(member.id, shift ? 'toggle' : 'single');
    return true;
  }
  if (key === '0' && s.zoom) {
    s.setZoom(null);
    return true;
  }
  if (/^[0-5]$/.test(key)) {
    rate(Number(key), shift || caps);
    return true;
  }
  if (key in LABEL_KEYS) {
    toggleLabel(LABEL_KEYS[key as keyof typeof LABEL_KEYS]);
    return true;
  }
  switch (key) {
    case 'p':
      decide({ level: 'keep' }, shift || caps);
      return true;
    case 'x':
      decide({ level: 'reject' }, shift || caps);
      return true;
    case 'u':
      decide({ level: null }, shift || caps);
      return true;
    case ' ':
    case 'z': {
      if (view === 'grid' || view === 'compare') return key === ' ';
      if (event.repeat) return true;
      if (key === 'z' && view !== 'series' && s.zoom) {
        s.setZoom(null);
        return true;
      }
      held = key === ' ' || view === 'series' ? { key, view, zoom: s.zoom } : null;
      s.setView('loupe');
      zoomToFace();
      return true;
    }
    case 'g':
      s.setView('grid');
      return true;
    case 'e':
      s.setView('loupe');
      return true;
    case 'c':
      if (view === 'compare') s.setView('loupe');
      else if (s.selectedIds.length >= 2 && s.selectedIds.length <= 4) s.setView('compare');
      return true;
    case 't':
      if (view === 'series') s.setView('loupe');
      else openSeriesView();
      return true;
    case 's':
      if (view === 'series') keepSeries('selected', shift ? 'selected' : 'this');
      else keepSeries('this');
      return true;
    case 'm':
      toggleEdit();
      return true;
    case 'i':
      s.setWarnings(!s.warnings);
      return true;
  }
  switch (event.key) {
    case 'Tab':
      if (view === 'series') window.dispatchEvent(new CustomEvent('cull:seriesFace', { detail: shift ? -1 : 1 }));
      else if (view === 'loupe') cycleFace(shift ? -1 : 1);
      return true;
    case 'ArrowRight':
    case 'ArrowLeft': {
      const delta = event.key === 'ArrowRight' ? 1 : -1;
      if (view === 'series') stepSeries(delta);
      else step(delta);
      return true;
    }
    case 'ArrowDown':
    case 'ArrowUp':
      if (view !== 'grid') return false;
      step((event.key === 'ArrowDown' ? 1 : -1) * gridColumns());
      return true;
    case 'Enter':
      if (view !== 'grid') return false;
      s.setView('loupe');
      return true;
    case 'Escape':
      if (s.zoom) s.setZoom(null);
      else if (view === 'series' || view === 'compare') s.setView('loupe');
      else if (view === 'loupe') s.setView('grid');
      else return false;
      return true;
  }
  return false;
}

/** Installs the key handler while the workspace is shown. */
export function useCullKeys(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const down = (event: KeyboardEvent) => {
      if (handleCullKey(event)) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const up = (event: KeyboardEvent) => {
      if (held && normaliseKey(event) === held.key) releaseHold();
    };
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
      releaseHold();
    };
  }, [active]);
}
