// The studio switch, canvas-only and lights modes, and the 3D book preview flag.
import { create } from 'zustand';
import { appActions, getFacts } from '../world/appWorld';

export type Studio = 'album' | 'cull';
export type Pillar = Studio | 'galleries';
export type Lights = 'on' | 'dim' | 'off';

interface StudioState {
  studio: Studio;
  cullHome: boolean;
  /** Turns on once the culling studio has been shown, never off. */
  cullPaneMounted: boolean;
  setStudio(studio: Studio): void;
  showCullHome(flag: boolean): void;
}

export const useStudioStore = create<StudioState>((set) => ({
  studio: 'album',
  cullHome: true,
  cullPaneMounted: false,
  setStudio: (studio) => set((s) => ({ studio, cullPaneMounted: s.cullPaneMounted || studio === 'cull' })),
  showCullHome: (flag) => set({ cullHome: flag, studio: 'cull', cullPaneMounted: true }),
}));

/** "galleries" opens the galleries panel; any other target closes it and sets the studio. */
export function switchStudio(target: Pillar): void {
  if (target === 'galleries') {
    appActions().openGalleries(null);
    return;
  }
  appActions().closeGalleries();
  useStudioStore.getState().setStudio(target);
}

export function currentPillar(): Pillar {
  return getFacts().galleriesOpen ? 'galleries' : useStudioStore.getState().studio;
}

interface ZenState {
  zen: boolean;
  lights: Lights;
  toggle(): void;
  exit(): void;
  cycleLights(): void;
}

const NEXT_LIGHTS: Record<Lights, Lights> = { on: 'dim', dim: 'off', off: 'on' };

export const useZenStore = create<ZenState>((set) => ({
  zen: false,
  lights: 'on',
  toggle: () => set((s) => ({ zen: !s.zen, lights: 'on' })),
  exit: () => set({ zen: false, lights: 'on' }),
  cycleLights: () =>
    set((s) => {
      const lights = NEXT_LIGHTS[s.lights];
      return { lights, zen: lights === 'off' };
    }),
}));

function mirrorLights(lights: Lights): void {
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-lights', lights);
}
mirrorLights(useZenStore.getState().lights);
useZenStore.subscribe((state, previous) => {
  if (state.lights !== previous.lights) mirrorLights(state.lights);
});

interface BookPreviewState {
  open: boolean;
  setOpen(open: boolean): void;
}

export const useBookPreviewStore = create<BookPreviewState>((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

export function resetLayoutStores(): void {
  useStudioStore.setState({ studio: 'album', cullHome: true, cullPaneMounted: false });
  useZenStore.setState({ zen: false, lights: 'on' });
  useBookPreviewStore.setState({ open: false });
}
