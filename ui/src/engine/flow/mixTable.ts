// The layout mix table of an album's page size and style: for every photo count of 2 to 6 and
// every number of upright photos among them (and for hero spreads of 2 or 3 photos), whether the
// spread layout lays such a spread out well, found by laying out one synthetic spread each. A
// table is built once per style and spread geometry and kept for the life of the page.
import { makeSpread, type Album } from '../album';
import { layOutFlowSpread } from './run';
import { freshAntiRepetition, orientationClashes } from './spreadLayout';
import type { LayoutMixTable } from './mixFit';
import type { FlowPhoto } from './types';

const cache = new Map<string, LayoutMixTable>();

const upright = (i: number): FlowPhoto => ({ id: `mix_${i}`, capturedAt: null, aspectRatio: 2 / 3, widthPx: 800, heightPx: 1200 });
const lying = (i: number): FlowPhoto => ({ id: `mix_${i}`, capturedAt: null, aspectRatio: 1.5, widthPx: 1200, heightPx: 800 });

/** Lays out the photos on a fresh spread of the album's settings; true when the layout is a good one. */
function laysOutWell(album: Album, style: 'tight' | 'airy', photos: FlowPhoto[], hero: boolean): boolean {
  try {
    const spread = makeSpread({ ...album.settings, spreadStyle: style }, 0, 'mix_spread', true);
    const laid = layOutFlowSpread(spread, photos, {
      useSmartCrop: false,
      seed: 1,
      position: 0,
      state: freshAntiRepetition(),
      signatureDiversity: false,
      hero,
      style,
      heroesBefore: 0,
    });
    const c = laid.chosen;
    if (!c || c.slots.length === 0) return false;
    if (orientationClashes(c, laid.aspect) > 0) return false;
    if (Math.max(...c.slots.map((s) => s.crop?.croppedAreaRatio ?? 0)) > 0.36 + 0.000001) return false;
    const g = spread.geometryMm;
    const side = Math.min(g.singlePageWidthMm, g.singlePageHeightMm);
    return Math.min(...c.slots.map((s) => Math.min(s.width, s.height))) >= 0.38 * side - 0.000001;
  } catch {
    return false;
  }
}

/** The mix table of the album's spread geometry in a style (cached). */
export function layoutMixTable(album: Album, style: 'tight' | 'airy'): LayoutMixTable {
  const geometry = makeSpread(album.settings, 0, 'mix_spread', true).geometryMm;
  const key = `${style}:${JSON.stringify(geometry)}`;
  const known = cache.get(key);
  if (known) return known;
  const table: LayoutMixTable = { plain: {}, hero: {} };
  for (let c = 2; c <= 6; c++) {
    table.plain[c] = [];
    for (let d = 0; d <= c; d++) {
      const photos = Array.from({ length: c }, (_, i) => (i < d ? upright(i) : lying(i)));
      table.plain[c][d] = laysOutWell(album, style, photos, false);
    }
  }
  for (let c = 2; c <= 3; c++) {
    const rows: [boolean[], boolean[]] = [[], []];
    for (const heroUpright of [0, 1] as const) {
      for (let m = 0; m <= c - 1; m++) {
        const photos = [
          heroUpright ? upright(0) : lying(0),
          ...Array.from({ length: c - 1 }, (_, i) => (i < m ? upright(i + 1) : lying(i + 1))),
        ];
        // The first photo leads: it is the best by every measure the hero choice reads.
        photos[0] = { ...photos[0], isHero: true, rating: 5 };
        rows[heroUpright][m] = laysOutWell(album, style, photos, true);
      }
    }
    table.hero[c] = rows;
  }
  cache.set(key, table);
  return table;
}
