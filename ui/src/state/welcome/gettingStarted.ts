// The getting-started checklist: its steps, marking a step done, and the album-step watcher.
import { useEffect } from 'react';
import { appActions, getFacts, useAppFacts, type GettingStartedFlags } from '../world/appWorld';

export type StepId = 'cull' | 'gallery' | 'album' | 'print';

export interface StartStep {
  id: StepId;
  titleKey: string;
  bodyKey: string;
  buttonKey: string;
  topic: string;
  flag: keyof Omit<GettingStartedFlags, 'hidden'>;
}

export const START_STEPS: readonly StartStep[] = [
  {
    id: 'cull',
    titleKey: 'home.start.cull.title',
    bodyKey: 'home.start.cull.body',
    buttonKey: 'cullStudio.new',
    topic: 'firstCull',
    flag: 'cullDone',
  },
  {
    id: 'gallery',
    titleKey: 'home.start.gallery.title',
    bodyKey: 'home.start.gallery.body',
    buttonKey: 'home.gallery.open',
    topic: 'selectionGallery',
    flag: 'galleryDone',
  },
  {
    id: 'album',
    titleKey: 'home.start.album.title',
    bodyKey: 'home.start.album.body',
    buttonKey: 'welcome.newAlbum',
    topic: 'newAlbum',
    flag: 'albumDone',
  },
  {
    id: 'print',
    titleKey: 'home.start.print.title',
    bodyKey: 'home.start.print.body',
    buttonKey: 'export.button',
    topic: 'printCheck',
    flag: 'printDone',
  },
];

export const SAMPLE_ALBUM_ID = 'folioharbor-sample-project';

/** Marks a step done once the preferences have loaded cleanly and it is not yet marked. */
export function markStepDone(step: StepId): void {
  const facts = getFacts();
  if (!facts.preferencesLoaded || facts.preferencesWarning) return;
  const flag = START_STEPS.find((s) => s.id === step)?.flag;
  if (!flag || facts.gettingStarted[flag]) return;
  appActions().setPreference('gettingStarted', { [flag]: true });
}

export function setChecklistHidden(hidden: boolean): void {
  if (getFacts().gettingStarted.hidden === hidden) return;
  appActions().setPreference('gettingStarted', { hidden });
}

/** Ticks the album step after a new undoable edit that leaves a photo on some spread. */
export function useGettingStartedWatcher(): void {
  useEffect(
    () =>
      useAppFacts.subscribe((state, previous) => {
        if (state.album.undoTop === previous.album.undoTop || state.album.undoTop == null) return;
        if (state.gettingStarted.albumDone || state.album.albumId === SAMPLE_ALBUM_ID) return;
        if (state.album.hasPlacedPhoto) markStepDone('album');
      }),
    [],
  );
}
