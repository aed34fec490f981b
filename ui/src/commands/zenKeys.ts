// L cycles the lights; Tab toggles canvas-only mode and Escape leaves it.
import { getFacts } from '../state/world/appWorld';
import { isTextInput } from './keys';
import { useZenStore } from '../state/studio/studioStore';

const CONTROL_SELECTOR =
  'input,textarea,select,button,a[href],summary,[contenteditable=""],[contenteditable="true"],[role="dialog"],[role="alertdialog"],[role="menu"],[role="button"],[role="tab"],[role="slider"],[role="separator"],[role="menuitem"],[role="textbox"],dialog';

function inDialog(target: Element): boolean {
  return Boolean(target.closest('[role="dialog"],[role="alertdialog"],dialog'));
}

export function handleZenKey(event: KeyboardEvent): boolean {
  if (event.defaultPrevented || event.repeat) return false;
  const target = event.target instanceof Element ? event.target : null;
  const album = getFacts().album;
  const noModifier = !event.metaKey && !event.ctrlKey && !event.altKey;
  if ((event.key === 'l' || event.key === 'L') && noModifier && !event.shiftKey) {
    if ((target && (isTextInput(target) || inDialog(target))) || album.textEditing) return false;
    useZenStore.getState().cycleLights();
    return true;
  }
  const isTab = event.key === 'Tab' && noModifier && !event.shiftKey;
  const isEscape = event.key === 'Escape' && noModifier && useZenStore.getState().zen;
  if (!isTab && !isEscape) return false;
  if (target && (target.closest(CONTROL_SELECTOR) || isTextInput(target))) return false;
  if (album.textEditing || album.layoutSession) return false;
  event.preventDefault();
  if (isTab) useZenStore.getState().toggle();
  else useZenStore.getState().exit();
  return true;
}
