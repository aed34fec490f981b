// The culling workspace's layout preferences (filmstrip place, filter panel, series folding,
// navigator) and its three size factors, both restored from local storage at start.
import { create } from 'zustand';
import { readStored, readStoredJson, writeStored } from './storage';

export interface CullLayout {
  strip: 'left' | 'bottom';
  filterPanel: boolean;
  foldSeries: boolean;
  locationMap: boolean;
}

export function parseLayout(value: unknown): CullLayout {
  const o = value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    strip: o.strip === 'bottom' ? 'bottom' : 'left',
    filterPanel: o.filterPanel === true,
    foldSeries: o.foldSeries !== false,
    locationMap: o.locationMap !== false,
  };
}

interface CullLayoutState extends CullLayout {
  setStrip(strip: 'left' | 'bottom'): void;
  setFilterPanel(on: boolean): void;
  setFoldSeries(on: boolean): void;
  setLocationMap(on: boolean): void;
}

function persistLayout(s: CullLayout): void {
  const { strip, filterPanel, foldSeries, locationMap } = s;
  writeStored('cullLayout', JSON.stringify({ strip, filterPanel, foldSeries, locationMap }));
}

export const useCullLayoutStore = create<CullLayoutState>((set, get) => {
  const change = (patch: Partial<CullLayout>) => {
    set(patch);
    persistLayout(get());
  };
  return {
    ...parseLayout(readStoredJson('cullLayout')),
    setStrip: (strip) => change({ strip }),
    setFilterPanel: (filterPanel) => change({ filterPanel }),
    setFoldSeries: (foldSeries) => change({ foldSeries }),
    setLocationMap: (locationMap) => change({ locationMap }),
  };
});

export type SizeKind = 'card' | 'grid' | 'film';
export type CullSizes = Record<SizeKind, number>;

export function clampSize(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1;
  return Math.min(1.5, Math.max(1, value));
}

/** The stored factors; without them the older integer steps, each 0.25 of a factor. */
export function parseSizes(scale: unknown, olderSteps: unknown): CullSizes {
  const kinds: SizeKind[] = ['card', 'grid', 'film'];
  if (scale !== null && scale !== undefined) {
    const o = typeof scale === 'object' && !Array.isArray(scale) ? (scale as Record<string, unknown>) : {};
    return Object.fromEntries(kinds.map((k) => [k, clampSize(o[k])])) as CullSizes;
  }
  const o = olderSteps && typeof olderSteps === 'object' && !Array.isArray(olderSteps) ? (olderSteps as Record<string, unknown>) : {};
  return Object.fromEntries(
    kinds.map((k) => {
      const step = o[k];
      return [k, typeof step === 'number' && Number.isInteger(step) ? clampSize(1 + 0.25 * step) : 1];
    }),
  ) as CullSizes;
}

interface CullSizesState extends CullSizes {
  set(kind: SizeKind, value: number): void;
  step(kind: SizeKind, direction: 1 | -1): void;
}

function loadSizes(): CullSizes {
  const scaleText = readStored('cullSizeScale');
  let scale: unknown = null;
  if (scaleText !== null) {
    try {
      scale = JSON.parse(scaleText) as unknown;
    } catch {
      scale = {};
    }
  }
  return parseSizes(scale, scaleText === null ? readStoredJson('cullSizes') : null);
}

export const useCullSizesStore = create<CullSizesState>((set, get) => ({
  ...loadSizes(),
  set: (kind, value) => {
    set({ [kind]: clampSize(value) } as Partial<CullSizes>);
    const { card, grid, film } = get();
    writeStored('cullSizeScale', JSON.stringify({ card, grid, film }));
  },
  step: (kind, direction) => {
    get().set(kind, Math.round((get()[kind] + 0.25 * direction) / 0.25) * 0.25);
  },
}));
