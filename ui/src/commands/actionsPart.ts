// The actions' table and their manager (what a chord, a menu item or an action's button does)
// come as a part of their own, asked for as the first frame is committed; the launch card
// waits for it. Until it is here a key pressed is kept and handed to it, in order, and an
// action's button shows as not there yet.
import { useSyncExternalStore } from 'react';
import { holdCardUntil } from '../state/launch';
import { lazyPart, noticePartFailure, useLoadedPart } from '../state/world/lazyPart';
import type { ActionId } from './actions';

export const actionsPart = lazyPart('actions', () => import('./actionsLoaded'), noticePartFailure);
holdCardUntil(actionsPart);

/** Hands a key press to the action manager: at once once it is here, else when it arrives. */
export function handleActionKey(event: KeyboardEvent): void {
  actionsPart.call(({ actionManager }) => void actionManager.handleKeyDown(event));
}

/** Runs an action from a control; a control offers it only once the actions are here. */
export function runAction(id: ActionId): void {
  actionsPart.call(({ actionManager }) => void actionManager.run(id, 'ui'));
}

// Hears when the actions arrive and, from then on, when what is available may have changed.
function subscribeAvailability(listener: () => void): () => void {
  let offManager = actionsPart.loaded()?.actionManager.subscribe(listener);
  const offLoaded = actionsPart.subscribe(() => {
    offManager ??= actionsPart.loaded()?.actionManager.subscribe(listener);
    listener();
  });
  return () => {
    offLoaded();
    offManager?.();
  };
}

/** Whether the action is available (false until the actions are here); re-renders when that may change. */
export function useActionAvailableSoon(id: ActionId): boolean {
  return useSyncExternalStore(subscribeAvailability, () => actionsPart.loaded()?.actionManager.isAvailable(id) ?? false);
}

/** The chord of an action as the user reads it, once the actions are here. */
export function useActionChordText(): (id: ActionId) => string | undefined {
  const part = useLoadedPart(actionsPart);
  return (id) => part?.actionChordText(id);
}
