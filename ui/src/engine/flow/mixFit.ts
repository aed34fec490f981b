// Which mixes of upright and lying photos the template catalogue lays out well on one spread:
// the table and its lookup. The table itself is built by trial layouts (mixTable.ts); the
// partition only reads it.

/** A photo counts as upright below this aspect ratio (width over height). */
export const PORTRAIT_BELOW = 0.92;

export interface LayoutMixTable {
  /** plain[c][d]: c photos (2..6) of which d are upright. */
  plain: Record<number, boolean[]>;
  /** hero[c][heroUpright][m]: c photos (2..3), the hero upright (1) or not (0), m of the others upright. */
  hero: Record<number, [boolean[], boolean[]]>;
}

/** Does a spread of photos with these aspect ratios lay out well (with the hero at `heroIndex`)? */
export function mixLaysOutWell(table: LayoutMixTable, aspects: readonly number[], heroIndex?: number | null): boolean {
  const c = aspects.length;
  const upright = aspects.filter((a) => a < PORTRAIT_BELOW).length;
  if (heroIndex === undefined || heroIndex === null || heroIndex < 0 || heroIndex >= c)
    return countedMixLaysOutWell(table, c, upright, null);
  return countedMixLaysOutWell(table, c, upright, aspects[heroIndex] < PORTRAIT_BELOW);
}

/** The same for a spread of `count` photos, `upright` of them upright, the hero upright or not (null: no hero). */
export function countedMixLaysOutWell(table: LayoutMixTable, count: number, upright: number, heroUpright: boolean | null): boolean {
  if (heroUpright === null) return table.plain[count]?.[upright] ?? true;
  const h = heroUpright ? 1 : 0;
  return table.hero[count]?.[h]?.[upright - h] ?? true;
}
