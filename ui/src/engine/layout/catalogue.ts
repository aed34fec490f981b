// The built-in catalogue of spread templates: six groups of region lists, offered as the
// standard set, the extended set and the page set. Regions are written with a few patterns
// (full zone, grid, stack, row, mirror); edges that meet another region of the same zone get
// their half-gap inset when the catalogue is built, and every flag that follows from the
// regions (bleed, gutter, right page, style) is computed from them, so it cannot drift.
import type { AnchorZone, InsetEdges, LayoutTemplate, NormRect, RegionRole, SpreadStyle, TemplateFamily, TemplateRegion } from './types';
import { isBleedZone, isSpreadZone, zoneSide } from './zones';

type Region = Omit<TemplateRegion, 'slotIndex'>;
type Extra = Partial<Pick<Region, 'preferredOrientation' | 'preferredAspectRatio' | 'fitIntrinsicAspectRatio' | 'insetEdges'>>;

const L: AnchorZone = 'left_safe';
const R: AnchorZone = 'right_safe';
const S: AnchorZone = 'spread_safe';
const LB: AnchorZone = 'left_bleed';
const RB: AnchorZone = 'right_bleed';
const SB: AnchorZone = 'spread_bleed';

const FULL: NormRect = { x: 0, y: 0, width: 1, height: 1 };
const rect = (x: number, y: number, width: number, height: number): NormRect => ({ x, y, width, height });

function at(zone: AnchorZone, r: NormRect, role: RegionRole, extra: Extra = {}): Region[] {
  return [{ anchorZone: zone, normRect: r, role, ...extra }];
}

function full(zone: AnchorZone, role: RegionRole, extra: Extra = {}): Region[] {
  return at(zone, FULL, role, extra);
}

/** columns × rows cells over one rectangle, row by row, each row left to right. */
function grid(zone: AnchorZone, cols: number, rows: number, r: NormRect, role: RegionRole, extra: Extra = {}): Region[] {
  const out: Region[] = [];
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < cols; col++) {
      const gridTrack = rows > 1 ? { colIndex: col, colCount: cols, rowIndex: row, rowCount: rows } : { colIndex: col, colCount: cols };
      out.push({ anchorZone: zone, normRect: r, gridTrack, role, ...extra });
    }
  }
  return out;
}

/** Regions stacked from the top with the given height fractions, over x..x+width. */
function stack(zone: AnchorZone, heights: readonly number[], role: RegionRole, x = 0, width = 1, extra: Extra = {}): Region[] {
  let y = 0;
  return heights.map((h) => {
    const region = { anchorZone: zone, normRect: rect(x, y, width, h), role, ...extra };
    y += h;
    return region;
  });
}

/** Regions side by side at y with the given width fractions. */
function row(zone: AnchorZone, y: number, height: number, widths: readonly number[], role: RegionRole, extra: Extra = {}): Region[] {
  let x = 0;
  return widths.map((w) => {
    const region = { anchorZone: zone, normRect: rect(x, y, w, height), role, ...extra };
    x += w;
    return region;
  });
}

const mirroredZone: Record<AnchorZone, AnchorZone> = {
  left_safe: 'right_safe',
  right_safe: 'left_safe',
  left_bleed: 'right_bleed',
  right_bleed: 'left_bleed',
  spread_safe: 'spread_safe',
  spread_bleed: 'spread_bleed',
};

/** The region seen in a mirror: x flips, the side insets and grid columns swap; with `swapZones` left and right zones swap. */
export function mirrorRegion<T extends Region>(region: T, swapZones: boolean): T {
  const n = region.normRect;
  const out: T = { ...region, normRect: { ...n, x: round9(1 - n.x - n.width) } };
  if (swapZones) out.anchorZone = mirroredZone[region.anchorZone];
  if (region.insetEdges) {
    const { left, right, ...rest } = region.insetEdges;
    const insets: InsetEdges = { ...rest };
    if (right) insets.left = true;
    if (left) insets.right = true;
    out.insetEdges = insets;
  }
  if (region.gridTrack) out.gridTrack = { ...region.gridTrack, colIndex: region.gridTrack.colCount - 1 - region.gridTrack.colIndex };
  return out;
}

const round9 = (v: number) => Math.round(v * 1e9) / 1e9;
const near = (a: number, b: number) => Math.abs(a - b) < 1e-9;
const sameRect = (a: NormRect, b: NormRect) => near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
const spans = (a0: number, a1: number, b0: number, b1: number) => Math.min(a1, b1) - Math.max(a0, b0) > 1e-9;

/** Marks the edges that meet another region of the same zone (grid cells of one rectangle excepted). */
function withMeetingInsets(regions: readonly Region[]): Region[] {
  return regions.map((a, i) => {
    const insets: InsetEdges = { ...(a.insetEdges ?? {}) };
    const ar = a.normRect;
    regions.forEach((b, j) => {
      const br = b.normRect;
      if (i === j || b.anchorZone !== a.anchorZone || sameRect(ar, br)) return;
      const vertical = spans(ar.y, ar.y + ar.height, br.y, br.y + br.height);
      const horizontal = spans(ar.x, ar.x + ar.width, br.x, br.x + br.width);
      if (vertical && near(ar.x + ar.width, br.x)) insets.right = true;
      if (vertical && near(br.x + br.width, ar.x)) insets.left = true;
      if (horizontal && near(ar.y + ar.height, br.y)) insets.bottom = true;
      if (horizontal && near(br.y + br.height, ar.y)) insets.top = true;
    });
    return Object.keys(insets).length > 0 ? { ...a, insetEdges: insets } : a;
  });
}

/** "tight" for any bleed region or a coverage of 0.9 and more, else "airy". */
export function classifySpreadStyle(template: Pick<LayoutTemplate, 'regions'>): SpreadStyle {
  let coverage = 0;
  for (const region of template.regions) {
    if (isBleedZone(region.anchorZone)) return 'tight';
    const cells = (region.gridTrack?.colCount ?? 1) * (region.gridTrack?.rowCount ?? 1);
    coverage += ((isSpreadZone(region.anchorZone) ? 1 : 0.5) * region.normRect.width * region.normRect.height) / cells;
  }
  return coverage >= 0.9 ? 'tight' : 'airy';
}

/** True when no region lies in a spread zone and all regions lie on one page. */
export function isSinglePageTemplate(template: Pick<LayoutTemplate, 'regions'>): boolean {
  if (template.regions.some((r) => isSpreadZone(r.anchorZone))) return false;
  const sides = new Set(template.regions.map((r) => zoneSide(r.anchorZone)));
  return sides.size === 1;
}

interface Entry {
  name: string;
  family: TemplateFamily;
  style: string;
  regions: Region[][];
  hero?: number;
  heroAspect?: number;
  asymmetric?: boolean;
  minFrame?: number;
  tags?: readonly string[];
  description?: string;
}

const PANORAMIC_META = {
  supportedOrientations: ['horizontal', 'square'] as const,
  supportedSpreadAspectRange: { minAspectRatio: 1.15, maxAspectRatio: 5.5 },
};
const DEFAULT_META = {
  supportedOrientations: ['horizontal', 'vertical', 'square'] as const,
  supportedSpreadAspectRange: { minAspectRatio: 0.8, maxAspectRatio: 5 },
};

const countWords = ['', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve'];

/** A description that says where the frames go, from the regions themselves. */
function describe(regions: readonly Region[]): string {
  const by = { left: 0, right: 0, spread: 0 };
  for (const r of regions) by[zoneSide(r.anchorZone)] += 1;
  const parts: string[] = [];
  if (by.spread) parts.push(`${by.spread} across the spread`);
  if (by.left) parts.push(`${by.left} on the left page`);
  if (by.right) parts.push(`${by.right} on the right page`);
  const bleed = regions.some((r) => isBleedZone(r.anchorZone)) ? ', printed to the edge' : '';
  return `${countWords[regions.length]} ${regions.length === 1 ? 'photo' : 'photos'}: ${parts.join(', ')}${bleed}.`;
}

function build(id: string, entry: Entry): LayoutTemplate {
  const regions = withMeetingInsets(entry.regions.flat()).map((r, slotIndex) => ({ slotIndex, ...r }));
  const heroIndex =
    entry.hero ?? (regions.findIndex((r) => r.role === 'hero') >= 0 ? regions.findIndex((r) => r.role === 'hero') : undefined);
  const meta = entry.family === 'panoramic' ? PANORAMIC_META : DEFAULT_META;
  const template: LayoutTemplate = {
    id,
    name: entry.name,
    family: entry.family,
    style: entry.style,
    photoCount: regions.length,
    description: entry.description ?? describe(regions),
    tags: entry.tags ?? [entry.family],
    supportedOrientations: meta.supportedOrientations,
    supportedSpreadAspectRange: meta.supportedSpreadAspectRange,
    ...(entry.minFrame !== undefined ? { minFrameSizeMm: entry.minFrame } : {}),
    ...(heroIndex !== undefined ? { heroSlotIndex: heroIndex } : {}),
    usesFullBleed: regions.some((r) => isBleedZone(r.anchorZone)),
    crossesGutter: regions.some((r) => isSpreadZone(r.anchorZone)),
    requiresRightPage: !regions.every((r) => zoneSide(r.anchorZone) === 'left'),
    ...(entry.heroAspect !== undefined ? { minHeroAspectRatio: entry.heroAspect } : {}),
    intentionalAsymmetry: entry.asymmetric ?? false,
    regions,
    spreadStyle: 'airy',
  };
  return { ...template, spreadStyle: classifySpreadStyle(template) };
}

/** The same composition seen in a mirror across the fold: left and right swap. */
function mirrored(entry: Entry, name: string): Entry {
  return { ...entry, name, regions: entry.regions.map((group) => group.map((r) => mirrorRegion(r, true))) };
}

// The groups' entries, made when the catalogue is first built rather than when the module is
// evaluated: the page's start-up evaluates this module but lays out no spread.
function groups() {
  // The first group carries its browsing metadata (family, description, tags, orientations,
  // aspect range, smallest frame 35 mm, hero index) from this side table.
  const FIRST_GROUP: Record<string, Entry> = {
    tpl_1_safe_centered_intrinsic: {
      name: 'Safe Area Centered (Intrinsic Aspect Fit)',
      family: 'hero',
      style: 'single_safe_centered',
      hero: 0,
      tags: ['minimal', 'classic', 'crop-free'],
      description: 'One photo in its own proportions, centred in the left page safe area.',
      regions: [full(L, 'hero', { fitIntrinsicAspectRatio: true })],
    },
    tpl_1_safe_centered_fill: {
      name: 'Safe Area Centered Fill',
      family: 'hero',
      style: 'single_safe_centered',
      hero: 0,
      tags: ['minimal', 'classic'],
      description: 'One photo filling the left page safe area.',
      regions: [full(L, 'hero')],
    },
    tpl_1_left_full_bleed: {
      name: 'Full-Bleed Left Page',
      family: 'hero',
      style: 'single_full_bleed',
      hero: 0,
      tags: ['bold', 'full-bleed'],
      description: 'One photo printed to the edges of the left page.',
      regions: [full(LB, 'hero')],
    },
    tpl_1_editorial_whitespace: {
      name: 'Editorial Gallery Mat + Controlled Whitespace',
      family: 'editorial',
      style: 'single_editorial_whitespace',
      hero: 0,
      asymmetric: true,
      tags: ['editorial', 'whitespace', 'airy'],
      description: 'One photo in its own proportions on a wide mat of white.',
      regions: [at(L, rect(0.14, 0.14, 0.72, 0.72), 'hero', { fitIntrinsicAspectRatio: true })],
    },
    tpl_1_panoramic_single_page: {
      name: 'Panorama Band on One Page',
      family: 'panoramic',
      style: 'panoramic_single_page',
      hero: 0,
      heroAspect: 1.6,
      tags: ['panoramic', 'cinematic'],
      description: 'A wide photo as a band across the middle of the left page.',
      regions: [at(L, rect(0, 0.25, 1, 0.5), 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2 })],
    },
    tpl_1_panoramic_full_spread_safe: {
      name: 'Double-Page Panorama in the Safe Area',
      family: 'panoramic',
      style: 'panoramic_full_spread',
      hero: 0,
      heroAspect: 1.7,
      tags: ['panoramic', 'cinematic'],
      description: 'A panorama across both pages inside the safe area.',
      regions: [full(S, 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2 })],
    },
    tpl_1_panoramic_full_spread_bleed: {
      name: 'Double-Page Full Bleed Panorama',
      family: 'panoramic',
      style: 'panoramic_full_spread',
      hero: 0,
      heroAspect: 1.6,
      tags: ['panoramic', 'full-bleed', 'cinematic'],
      description: 'A panorama printed to every edge of the spread.',
      regions: [full(SB, 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2 })],
    },
    tpl_2_side_by_side_pages: {
      name: 'Left & Right Balanced Dual Page',
      family: 'grid',
      style: 'two_side_by_side',
      tags: ['balanced', 'classic'],
      description: 'One photo filling each page’s safe area.',
      regions: [full(L, 'equal'), full(R, 'equal')],
    },
    tpl_2_equal_vertical_columns: {
      name: 'Two Equal Columns',
      family: 'grid',
      style: 'two_equal_vertical',
      tags: ['balanced', 'structured'],
      description: 'Two upright photos side by side on one page.',
      regions: [grid(L, 2, 1, FULL, 'equal', { preferredOrientation: 'portrait' })],
    },
    tpl_2_equal_horizontal_split: {
      name: 'Two Equal Rows',
      family: 'grid',
      style: 'two_equal_horizontal',
      tags: ['balanced', 'structured'],
      description: 'Two wide photos stacked on one page.',
      regions: [grid(L, 1, 2, FULL, 'equal', { preferredOrientation: 'landscape' })],
    },
    tpl_2_hero_safe_and_accent: {
      name: 'Large Hero + Smaller Editorial Accent',
      family: 'hero',
      style: 'two_hero_and_accent',
      hero: 0,
      asymmetric: true,
      tags: ['heroic', 'editorial'],
      description: 'A hero filling the left page and a smaller accent centred on the right.',
      regions: [full(L, 'hero'), at(R, rect(0.18, 0.18, 0.64, 0.64), 'supporting')],
    },
    tpl_2_hero_bleed_and_accent: {
      name: 'Full-Bleed Hero + Accent',
      family: 'hero',
      style: 'two_hero_and_accent',
      hero: 0,
      asymmetric: true,
      tags: ['heroic', 'full-bleed'],
      description: 'A hero printed to the edges of the left page and a smaller accent on the right.',
      regions: [full(LB, 'hero'), at(R, rect(0.18, 0.18, 0.64, 0.64), 'supporting')],
    },
    tpl_2_asymmetric_split: {
      name: 'Asymmetric Split',
      family: 'asymmetric',
      style: 'two_asymmetric',
      hero: 0,
      asymmetric: true,
      tags: ['dynamic', 'modern'],
      description: 'A tall hero and a smaller photo side by side on one page.',
      regions: [
        at(L, rect(0, 0, 0.62, 1), 'hero', { preferredOrientation: 'portrait' }),
        at(L, rect(0.62, 0.22, 0.38, 0.56), 'supporting'),
      ],
    },
    tpl_2_stacked_top_bottom_editorial: {
      name: 'Editorial Top & Bottom',
      family: 'editorial',
      style: 'two_stacked_top_bottom',
      asymmetric: true,
      tags: ['editorial', 'airy'],
      description: 'A wide photo high on the left page and one low on the right page.',
      regions: [
        at(L, rect(0, 0.04, 1, 0.56), 'equal', { preferredOrientation: 'landscape' }),
        at(R, rect(0, 0.4, 1, 0.56), 'equal', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_2_panoramic_plus_supporting: {
      name: 'Panorama + Supporting Photo',
      family: 'panoramic',
      style: 'panoramic_plus_supporting',
      hero: 0,
      heroAspect: 1.6,
      asymmetric: true,
      tags: ['panoramic', 'story'],
      description: 'A panorama as a band across the left page and one photo on the right.',
      regions: [
        at(L, rect(0, 0.25, 1, 0.5), 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2 }),
        at(R, rect(0.15, 0.25, 0.7, 0.5), 'supporting'),
      ],
    },
    tpl_3_hero_left_plus_two_right: {
      name: 'Left Hero + Two Stacked Right',
      family: 'hero',
      style: 'three_hero_plus_two',
      hero: 0,
      asymmetric: true,
      tags: ['heroic', 'classic'],
      description: 'A hero filling the left page and two wide photos stacked on the right.',
      regions: [full(L, 'hero'), grid(R, 1, 2, FULL, 'supporting', { preferredOrientation: 'landscape' })],
    },
    tpl_3_two_left_plus_hero_bleed_right: {
      name: 'Two Stacked Left + Full-Bleed Hero Right',
      family: 'hero',
      style: 'three_hero_plus_two',
      hero: 2,
      asymmetric: true,
      tags: ['heroic', 'full-bleed'],
      description: 'Two wide photos stacked on the left and a hero printed to the edges of the right page.',
      regions: [grid(L, 1, 2, FULL, 'supporting', { preferredOrientation: 'landscape' }), full(RB, 'hero')],
    },
    tpl_3_equal_columns: {
      name: 'Three Equal Columns',
      family: 'grid',
      style: 'three_equal_columns',
      tags: ['balanced', 'structured'],
      description: 'Three upright photos side by side on one page.',
      regions: [grid(L, 3, 1, FULL, 'equal', { preferredOrientation: 'portrait' })],
    },
    tpl_3_horizontal_rows: {
      name: 'Three Horizontal Rows',
      family: 'grid',
      style: 'three_horizontal_rows',
      tags: ['balanced', 'structured'],
      description: 'Three wide photos stacked on one page.',
      regions: [grid(L, 1, 3, FULL, 'equal', { preferredOrientation: 'landscape' })],
    },
    tpl_3_asymmetric_editorial: {
      name: 'Asymmetric Editorial Trio',
      family: 'asymmetric',
      style: 'three_asymmetric',
      hero: 0,
      asymmetric: true,
      tags: ['editorial', 'dynamic'],
      description: 'A hero band on the left page and two offset photos on the right.',
      regions: [
        at(L, rect(0, 0.12, 1, 0.76), 'hero'),
        at(R, rect(0.22, 0, 0.78, 0.5), 'supporting'),
        at(R, rect(0, 0.5, 0.78, 0.5), 'supporting'),
      ],
    },
    tpl_3_panoramic_plus_two_supporting: {
      name: 'Panorama + Two Supporting',
      family: 'panoramic',
      style: 'panoramic_plus_supporting',
      hero: 0,
      heroAspect: 1.6,
      asymmetric: true,
      tags: ['panoramic', 'story'],
      description: 'A panorama as a band across the left page and two wide photos stacked on the right.',
      regions: [
        at(L, rect(0, 0.25, 1, 0.5), 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2 }),
        grid(R, 1, 2, FULL, 'supporting', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_4_grid_2x2_single_page: {
      name: 'Classic 2×2 Balanced Grid',
      family: 'grid',
      style: 'four_grid_2x2',
      tags: ['balanced', 'classic'],
      description: 'Four photos in a 2×2 grid on one page.',
      regions: [grid(L, 2, 2, FULL, 'equal')],
    },
    tpl_4_dual_page_2x2: {
      name: 'Dual-Page 2×2',
      family: 'grid',
      style: 'four_grid_2x2',
      tags: ['balanced', 'structured'],
      description: 'Two wide photos stacked on each page.',
      regions: [
        grid(L, 1, 2, FULL, 'equal', { preferredOrientation: 'landscape' }),
        grid(R, 1, 2, FULL, 'equal', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_4_hero_left_plus_three_right: {
      name: 'Left Hero + Three Stacked Right',
      family: 'hero',
      style: 'four_hero_plus_three',
      hero: 0,
      asymmetric: true,
      tags: ['heroic', 'story'],
      description: 'A hero filling the left page and three wide photos stacked on the right.',
      regions: [full(L, 'hero'), grid(R, 1, 3, FULL, 'supporting', { preferredOrientation: 'landscape' })],
    },
    tpl_4_four_equal_columns_spread: {
      name: 'Four Columns Across the Spread',
      family: 'grid',
      style: 'four_equal_columns_or_rows',
      tags: ['balanced', 'rhythm'],
      description: 'Four upright photos in a row, two on each page.',
      regions: [
        grid(L, 2, 1, FULL, 'equal', { preferredOrientation: 'portrait' }),
        grid(R, 2, 1, FULL, 'equal', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_4_asymmetric_bento: {
      name: 'Asymmetric Bento',
      family: 'asymmetric',
      style: 'four_asymmetric',
      hero: 0,
      asymmetric: true,
      tags: ['modern', 'dynamic'],
      description: 'A hero filling the left page; on the right a wide photo over a pair.',
      regions: [
        full(L, 'hero'),
        at(R, rect(0, 0, 1, 0.55), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 2, 1, rect(0, 0.55, 1, 0.45), 'supporting'),
      ],
    },
    tpl_4_panoramic_plus_three_supporting: {
      name: 'Panorama + Three Supporting',
      family: 'panoramic',
      style: 'panoramic_plus_supporting',
      hero: 0,
      heroAspect: 1.6,
      asymmetric: true,
      tags: ['panoramic', 'story'],
      description: 'A panorama as a band across the left page and three wide photos stacked on the right.',
      regions: [
        at(L, rect(0, 0.25, 1, 0.5), 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2 }),
        grid(R, 1, 3, FULL, 'supporting', { preferredOrientation: 'landscape' }),
      ],
    },
  };

  const mosaicRhythm: Entry = {
    name: 'Mosaic Split Rhythm',
    family: 'mosaic',
    style: 'mosaic_multi',
    hero: 0,
    regions: [
      at(L, rect(0, 0, 0.6, 1), 'hero', { preferredOrientation: 'portrait' }),
      grid(L, 1, 2, rect(0.6, 0, 0.4, 1), 'supporting'),
      stack(R, [0.45, 0.55], 'supporting'),
    ],
  };

  const brick3 = (zone: AnchorZone): Region[] => [
    ...row(zone, 0, 1 / 3, [0.6, 0.4], 'supporting'),
    ...row(zone, 1 / 3, 1 / 3, [0.4, 0.6], 'supporting'),
    ...row(zone, 2 / 3, 1 / 3, [0.6, 0.4], 'supporting'),
  ];
  const brick2 = (zone: AnchorZone): Region[] => [
    ...row(zone, 0, 0.5, [0.6, 0.4], 'supporting'),
    ...row(zone, 0.5, 0.5, [0.4, 0.6], 'supporting'),
  ];

  const MULTI_GROUP: Record<string, Entry> = {
    tpl_5_grid_two_by_two_plus_page_hero: {
      name: '2×2 Grid + Full-Page Feature',
      family: 'grid',
      style: 'grid_multi',
      hero: 4,
      minFrame: 90,
      asymmetric: true,
      tags: ['balanced', 'structured', 'layered'],
      regions: [grid(L, 2, 2, FULL, 'equal'), full(R, 'hero', { preferredOrientation: 'landscape' })],
    },
    tpl_5_hero_left_plus_four_grid: {
      name: 'Left Hero + Four-Photo Grid',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [full(L, 'hero'), grid(R, 2, 2, FULL, 'supporting')],
    },
    tpl_5_mosaic_split_rhythm: { ...mosaicRhythm, asymmetric: true },
    tpl_5_mosaic_split_rhythm_mirrored: { ...mirrored(mosaicRhythm, 'Mosaic Split Rhythm (Mirrored)'), asymmetric: true },
    tpl_5_asymmetric_tall_stack_and_columns: {
      name: 'Tall Stack + Columns',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        at(L, rect(0, 0, 0.55, 1), 'hero', { preferredOrientation: 'portrait' }),
        grid(L, 1, 2, rect(0.55, 0, 0.45, 1), 'supporting'),
        grid(R, 2, 1, rect(0, 0.12, 1, 0.76), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_5_grid_rows_and_pair_over_wide: {
      name: 'Rows + Pair over Wide',
      family: 'grid',
      style: 'grid_multi',
      regions: [
        grid(L, 1, 2, FULL, 'equal', { preferredOrientation: 'landscape' }),
        grid(R, 2, 1, rect(0, 0, 1, 0.45), 'equal'),
        at(R, rect(0, 0.45, 1, 0.55), 'equal', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_5_asymmetric_pair_over_wide_and_rows: {
      name: 'Pair over Wide + Rows',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        grid(L, 2, 1, rect(0, 0, 1, 0.4), 'supporting'),
        at(L, rect(0, 0.4, 1, 0.6), 'hero', { preferredOrientation: 'landscape' }),
        grid(R, 1, 2, rect(0.12, 0.1, 0.76, 0.8), 'supporting', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_6_grid_three_columns_per_page: {
      name: 'Three Columns per Page',
      family: 'grid',
      style: 'grid_multi',
      regions: [
        grid(L, 3, 1, FULL, 'equal', { preferredOrientation: 'portrait' }),
        grid(R, 3, 1, FULL, 'equal', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_6_hero_left_plus_five_right: {
      name: 'Left Hero + Five Right',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [full(L, 'hero'), grid(R, 2, 1, rect(0, 0, 1, 0.5), 'supporting'), grid(R, 3, 1, rect(0, 0.5, 1, 0.5), 'supporting')],
    },
    tpl_6_editorial_duo_columns: {
      name: 'Editorial Duo Columns',
      family: 'editorial',
      style: 'editorial_multi',
      regions: [
        at(L, rect(0, 0.08, 0.5, 0.84), 'equal', { preferredOrientation: 'portrait' }),
        grid(L, 1, 2, rect(0.5, 0.08, 0.5, 0.84), 'equal'),
        grid(R, 1, 2, rect(0, 0.08, 0.5, 0.84), 'equal'),
        at(R, rect(0.5, 0.08, 0.5, 0.84), 'equal', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_6_mosaic_wide_over_pairs: {
      name: 'Wide over Pairs',
      family: 'mosaic',
      style: 'mosaic_multi',
      regions: [
        at(L, rect(0, 0, 1, 0.55), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0, 0.55, 1, 0.45), 'supporting'),
        at(R, rect(0, 0, 1, 0.55), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 2, 1, rect(0, 0.55, 1, 0.45), 'supporting'),
      ],
    },
    tpl_6_asymmetric_wide_pair_counterpoint: {
      name: 'Wide and Pair Counterpoint',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        at(L, rect(0, 0, 1, 0.55), 'supporting', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0, 0.55, 1, 0.45), 'supporting'),
        grid(R, 2, 1, rect(0, 0, 1, 0.45), 'supporting'),
        at(R, rect(0, 0.45, 1, 0.55), 'supporting', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_6_grid_tall_stack_facing: {
      name: 'Facing Tall + Stack',
      family: 'grid',
      style: 'grid_multi',
      regions: [
        at(L, rect(0, 0, 0.5, 1), 'equal', { preferredOrientation: 'portrait' }),
        grid(L, 1, 2, rect(0.5, 0, 0.5, 1), 'equal'),
        grid(R, 1, 2, rect(0, 0, 0.5, 1), 'equal'),
        at(R, rect(0.5, 0, 0.5, 1), 'equal', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_7_grid_four_plus_three: {
      name: 'Four + Three Grid',
      family: 'grid',
      style: 'grid_multi',
      regions: [grid(L, 2, 2, FULL, 'equal'), grid(R, 1, 3, FULL, 'equal', { preferredOrientation: 'landscape' })],
    },
    tpl_7_hero_left_plus_six_right: {
      name: 'Left Hero + Six Right',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [full(L, 'hero'), grid(R, 2, 3, FULL, 'supporting')],
    },
    tpl_7_asymmetric_offset_columns: {
      name: 'Offset Columns',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        stack(L, [0.6, 0.4], 'supporting', 0, 0.5),
        stack(L, [0.4, 0.6], 'supporting', 0.5, 0.5),
        grid(R, 3, 1, rect(0, 0.1, 1, 0.8), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_8_grid_two_by_two_per_page: {
      name: '2×2 Grid per Page',
      family: 'grid',
      style: 'grid_multi',
      regions: [grid(L, 2, 2, FULL, 'equal'), grid(R, 2, 2, FULL, 'equal')],
    },
    tpl_8_hero_left_plus_seven_right: {
      name: 'Left Hero + Seven Right',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [full(L, 'hero'), grid(R, 2, 2, rect(0, 0, 1, 0.6), 'supporting'), grid(R, 3, 1, rect(0, 0.6, 1, 0.4), 'supporting')],
    },
    tpl_8_panoramic_header_plus_seven: {
      name: 'Panoramic Header + Seven Supporting',
      family: 'panoramic',
      style: 'panoramic_multi',
      hero: 0,
      heroAspect: 1.8,
      minFrame: 50,
      asymmetric: true,
      regions: [
        at(S, rect(0, 0, 1, 0.4), 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2.6, insetEdges: { bottom: true } }),
        grid(L, 2, 2, rect(0, 0.4, 1, 0.6), 'supporting', { insetEdges: { top: true } }),
        grid(R, 3, 1, rect(0, 0.4, 1, 0.6), 'supporting', { insetEdges: { top: true } }),
      ],
    },
    tpl_9_grid_four_plus_five: {
      name: 'Four + Five Grid',
      family: 'grid',
      style: 'grid_multi',
      regions: [grid(L, 2, 2, FULL, 'equal'), grid(R, 2, 1, rect(0, 0, 1, 0.5), 'equal'), grid(R, 3, 1, rect(0, 0.5, 1, 0.5), 'equal')],
    },
    tpl_9_mosaic_hero_left_plus_eight: {
      name: 'Mosaic: Left Hero + Eight',
      family: 'mosaic',
      style: 'mosaic_multi',
      asymmetric: true,
      regions: [
        full(L, 'hero'),
        grid(R, 3, 1, rect(0, 0, 1, 0.34), 'supporting'),
        grid(R, 2, 1, rect(0, 0.34, 1, 0.33), 'supporting'),
        grid(R, 3, 1, rect(0, 0.67, 1, 0.33), 'supporting'),
      ],
    },
    tpl_9_editorial_triptych_and_grid: {
      name: 'Triptych + Grid',
      family: 'editorial',
      style: 'editorial_multi',
      regions: [grid(L, 3, 1, rect(0.04, 0.2, 0.92, 0.6), 'equal', { preferredOrientation: 'portrait' }), grid(R, 3, 2, FULL, 'equal')],
    },
    tpl_10_grid_five_per_page: {
      name: 'Five per Page',
      family: 'grid',
      style: 'grid_multi',
      regions: [
        grid(L, 2, 1, rect(0, 0, 1, 0.5), 'equal'),
        grid(L, 3, 1, rect(0, 0.5, 1, 0.5), 'equal'),
        grid(R, 2, 1, rect(0, 0, 1, 0.5), 'equal'),
        grid(R, 3, 1, rect(0, 0.5, 1, 0.5), 'equal'),
      ],
    },
    tpl_10_mosaic_hero_left_plus_nine: {
      name: 'Mosaic: Left Hero + Nine',
      family: 'mosaic',
      style: 'mosaic_multi',
      asymmetric: true,
      regions: [full(L, 'hero'), grid(R, 3, 3, FULL, 'supporting')],
    },
    tpl_10_asymmetric_split_columns: {
      name: 'Split Columns',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        stack(L, [0.5, 0.5], 'supporting', 0, 0.5),
        stack(L, [1 / 3, 1 / 3, 1 / 3], 'supporting', 0.5, 0.5),
        stack(R, [1 / 3, 1 / 3, 1 / 3], 'supporting', 0, 0.5),
        stack(R, [0.5, 0.5], 'supporting', 0.5, 0.5),
      ],
    },
    tpl_11_grid_four_plus_seven: {
      name: 'Four + Seven Grid',
      family: 'grid',
      style: 'grid_multi',
      regions: [
        grid(L, 2, 2, FULL, 'equal'),
        grid(R, 3, 1, rect(0, 0, 1, 0.5), 'equal'),
        grid(R, 4, 1, rect(0, 0.5, 1, 0.5), 'equal', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_11_hero_left_plus_ten_right: {
      name: 'Left Hero + Ten Right',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [full(L, 'hero'), grid(R, 3, 2, rect(0, 0, 1, 0.6), 'supporting'), grid(R, 4, 1, rect(0, 0.6, 1, 0.4), 'supporting')],
    },
    tpl_11_panoramic_banner_plus_ten: {
      name: 'Panoramic Banner + Ten',
      family: 'panoramic',
      style: 'panoramic_multi',
      hero: 0,
      heroAspect: 1.8,
      asymmetric: true,
      regions: [
        at(S, rect(0, 0, 1, 0.36), 'hero', { preferredOrientation: 'panorama', preferredAspectRatio: 2.6, insetEdges: { bottom: true } }),
        grid(L, 3, 2, rect(0, 0.36, 1, 0.64), 'supporting', { insetEdges: { top: true } }),
        grid(R, 2, 2, rect(0, 0.36, 1, 0.64), 'supporting', { insetEdges: { top: true } }),
      ],
    },
    tpl_12_grid_three_by_two_per_page: {
      name: '3×2 Grid per Page',
      family: 'grid',
      style: 'grid_multi',
      regions: [grid(L, 3, 2, FULL, 'equal'), grid(R, 3, 2, FULL, 'equal')],
    },
    tpl_12_mosaic_hero_left_plus_nine: {
      name: 'Mosaic: Hero with Pair + Nine',
      family: 'mosaic',
      style: 'mosaic_multi',
      asymmetric: true,
      regions: [
        at(L, rect(0, 0, 1, 0.62), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0, 0.62, 1, 0.38), 'supporting'),
        grid(R, 3, 3, FULL, 'supporting'),
      ],
    },
    tpl_12_asymmetric_four_over_eight_split: {
      name: 'Four over Eight',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        grid(L, 2, 1, rect(0, 0, 1, 0.58), 'supporting'),
        grid(R, 2, 1, rect(0, 0, 1, 0.58), 'supporting'),
        grid(L, 4, 1, rect(0, 0.58, 1, 0.42), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 4, 1, rect(0, 0.58, 1, 0.42), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
  };

  // Editorial shorthand: gallery regions (single, rows, columns) on a 5 % mat.
  const single = (zone: AnchorZone): Region[] => at(zone, rect(0.05, 0.05, 0.9, 0.9), 'hero', { fitIntrinsicAspectRatio: true });
  const rows = (zone: AnchorZone): Region[] =>
    grid(zone, 1, 2, rect(0.1, 0.05, 0.8, 0.9), 'supporting', { preferredOrientation: 'landscape' });
  const columns = (zone: AnchorZone): Region[] =>
    grid(zone, 2, 1, rect(0.05, 0.1, 0.9, 0.8), 'supporting', { preferredOrientation: 'portrait' });
  const mixed = (zone: AnchorZone): Region[] => [
    ...at(zone, rect(0.1, 0.05, 0.8, 0.5), 'supporting', { preferredOrientation: 'landscape' }),
    ...at(zone, rect(0.25, 0.55, 0.5, 0.4), 'supporting'),
  ];
  const GALLERY_TAGS = ['editorial', 'm13', 'airy', 'whitespace'];
  const STRUCTURED_TAGS = ['editorial', 'm13', 'balanced', 'structured'];

  function ed(
    name: string,
    family: TemplateFamily,
    style: string,
    regions: Region[][],
    gallery: boolean,
    extra: Partial<Entry> = {},
  ): Entry {
    return { name, family, style, regions, minFrame: 100, asymmetric: true, tags: gallery ? GALLERY_TAGS : STRUCTURED_TAGS, ...extra };
  }

  const galleryOffset: Entry = ed(
    'Gallery Offset',
    'editorial',
    'three_asymmetric',
    [single(L), at(R, rect(0.3, 0.05, 0.6, 0.45), 'supporting'), at(R, rect(0.1, 0.5, 0.6, 0.45), 'supporting')],
    true,
  );

  const EDITORIAL_GROUP: Record<string, Entry> = {
    ed_1_cinematic_band: {
      name: 'Cinematic Spread Band',
      family: 'editorial',
      style: 'panoramic_full_spread',
      hero: 0,
      heroAspect: 1.6,
      tags: ['editorial', 'm13', 'cinematic', 'airy'],
      regions: [at(S, rect(0, 0.17, 1, 0.66), 'hero')],
    },
    ed_1_fine_art_centered: ed(
      'Fine Art Centered',
      'editorial',
      'single_editorial_whitespace',
      [at(S, rect(0.25, 0.15, 0.5, 0.7), 'hero', { fitIntrinsicAspectRatio: true })],
      true,
    ),
    ed_1_offset_magazine_hero: ed('Offset Magazine Hero', 'hero', 'single_full_bleed', [at(SB, rect(0, 0, 0.7, 1), 'hero')], false),
    ed_2_facing_gallery: ed(
      'Facing Gallery',
      'editorial',
      'two_side_by_side',
      [at(L, rect(0.1, 0.1, 0.8, 0.8), 'equal'), at(R, rect(0.1, 0.1, 0.8, 0.8), 'equal')],
      true,
    ),
    ed_2_bleed_hero_detail: ed(
      'Bleed Hero + Detail',
      'hero',
      'two_hero_and_accent',
      [full(LB, 'hero'), at(R, rect(0.25, 0.3, 0.5, 0.4), 'supporting')],
      false,
    ),
    ed_2_full_bleed_diptych: ed('Full-Bleed Diptych', 'grid', 'two_equal_vertical', [full(LB, 'equal'), full(RB, 'equal')], false),
    ed_3_hero_left_pair_right: ed('Bleed Hero + Pair', 'hero', 'three_hero_plus_two', [full(LB, 'hero'), rows(R)], false),
    ed_3_triptych_band: ed('Triptych Band', 'editorial', 'three_equal_columns', [grid(S, 3, 1, rect(0, 0.2, 1, 0.6), 'equal')], false),
    ed_3_gallery_offset: galleryOffset,
    ed_3_gallery_offset_mirrored: mirrored(galleryOffset, 'Gallery Offset (Mirrored)'),
    ed_4_balanced_grid: ed('Balanced Gallery Grid', 'editorial', 'four_grid_2x2', [rows(L), rows(R)], false),
    ed_4_editorial_band: ed(
      'Editorial Band',
      'editorial',
      'four_equal_columns_or_rows',
      [grid(L, 2, 1, rect(0, 0.25, 1, 0.5), 'equal'), grid(R, 2, 1, rect(0, 0.25, 1, 0.5), 'equal')],
      false,
    ),
    ed_4_hero_accent_triptych: ed(
      'Bleed Hero + Triptych',
      'hero',
      'four_hero_plus_three',
      [full(LB, 'hero'), grid(R, 1, 3, rect(0.15, 0.05, 0.7, 0.9), 'supporting', { preferredOrientation: 'landscape' })],
      false,
    ),
    ed_5_story_collage: ed(
      'Story Collage',
      'hero',
      'hero_multi',
      [at(L, rect(0, 0, 1, 0.65), 'hero'), grid(L, 2, 1, rect(0, 0.65, 1, 0.35), 'supporting'), rows(R)],
      false,
    ),
    ed_5_rhythm_gallery: ed(
      'Rhythm Gallery',
      'editorial',
      'editorial_multi',
      [columns(L), grid(R, 3, 1, rect(0.05, 0.25, 0.9, 0.5), 'supporting', { preferredOrientation: 'portrait' })],
      true,
    ),
    ed_5_gallery_pair_and_trio: ed(
      'Gallery Pair + Trio',
      'editorial',
      'editorial_multi',
      [columns(L), grid(R, 1, 3, rect(0.1, 0.05, 0.8, 0.9), 'supporting', { preferredOrientation: 'landscape' })],
      true,
    ),
    ed_5_gallery_trio_and_pair: ed(
      'Gallery Trio + Pair',
      'asymmetric',
      'asymmetric_multi',
      [grid(L, 1, 3, rect(0.1, 0.05, 0.8, 0.9), 'supporting', { preferredOrientation: 'landscape' }), columns(R)],
      true,
    ),
    ed_6_gallery_wide_over_pairs: ed(
      'Gallery Wide over Pairs',
      'editorial',
      'editorial_multi',
      [
        at(L, rect(0.05, 0.05, 0.9, 0.5), 'supporting', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0.05, 0.55, 0.9, 0.4), 'supporting'),
        at(R, rect(0.05, 0.05, 0.9, 0.5), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 2, 1, rect(0.05, 0.55, 0.9, 0.4), 'supporting'),
      ],
      true,
    ),
    ed_6_gallery_counterpoint: ed(
      'Gallery Counterpoint',
      'asymmetric',
      'asymmetric_multi',
      [
        at(L, rect(0.05, 0.05, 0.9, 0.5), 'supporting', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0.05, 0.55, 0.9, 0.4), 'supporting'),
        grid(R, 2, 1, rect(0.05, 0.05, 0.9, 0.4), 'supporting'),
        at(R, rect(0.05, 0.45, 0.9, 0.5), 'supporting', { preferredOrientation: 'landscape' }),
      ],
      true,
    ),
    ed_6_offset_triptychs: ed(
      'Offset Triptychs',
      'editorial',
      'editorial_multi',
      [
        grid(L, 3, 1, rect(0.05, 0.05, 0.9, 0.55), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 3, 1, rect(0.05, 0.4, 0.9, 0.55), 'supporting', { preferredOrientation: 'portrait' }),
      ],
      false,
    ),
    ed_7_dynamic_gallery: ed(
      'Dynamic Gallery',
      'asymmetric',
      'asymmetric_multi',
      [
        at(L, rect(0.05, 0.05, 0.9, 0.55), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0.05, 0.6, 0.9, 0.35), 'supporting'),
        grid(R, 2, 2, rect(0.05, 0.05, 0.9, 0.9), 'supporting'),
      ],
      true,
      { hero: 0 },
    ),
    ed_8_story_collage: ed(
      'Story Collage of Eight',
      'mosaic',
      'editorial_multi',
      [
        grid(L, 2, 1, rect(0.05, 0.05, 0.9, 0.45), 'supporting'),
        at(L, rect(0.05, 0.5, 0.9, 0.45), 'supporting', { preferredOrientation: 'landscape' }),
        at(R, rect(0.05, 0.05, 0.9, 0.4), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 2, 2, rect(0.05, 0.45, 0.9, 0.5), 'supporting'),
      ],
      false,
    ),
    ed_3_hero_left_columns_right: ed('Bleed Hero + Columns', 'hero', 'hero_multi', [full(LB, 'hero'), columns(R)], false),
    ed_4_rows_and_columns: ed(
      'Rows and Columns',
      'grid',
      'editorial_multi',
      [
        grid(L, 1, 2, FULL, 'equal', { preferredOrientation: 'landscape' }),
        grid(R, 2, 1, FULL, 'equal', { preferredOrientation: 'portrait' }),
      ],
      false,
    ),
    ed_4_columns_and_rows: ed(
      'Columns and Rows',
      'grid',
      'editorial_multi',
      [
        grid(L, 2, 1, FULL, 'equal', { preferredOrientation: 'portrait' }),
        grid(R, 1, 2, FULL, 'equal', { preferredOrientation: 'landscape' }),
      ],
      false,
    ),
    ed_4_counterpoint_rows: ed(
      'Counterpoint Rows',
      'asymmetric',
      'editorial_multi',
      [
        grid(L, 1, 2, rect(0, 0.05, 0.75, 0.9), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 1, 2, rect(0.25, 0.05, 0.75, 0.9), 'supporting', { preferredOrientation: 'landscape' }),
      ],
      false,
    ),
    ed_2_gallery_pair: {
      name: 'Gallery Pair in Their Own Ratio',
      family: 'editorial',
      style: 'editorial_multi',
      minFrame: 100,
      asymmetric: true,
      tags: GALLERY_TAGS,
      regions: [
        at(L, rect(0.05, 0.05, 0.9, 0.9), 'equal', { fitIntrinsicAspectRatio: true }),
        at(R, rect(0.05, 0.05, 0.9, 0.9), 'equal', { fitIntrinsicAspectRatio: true }),
      ],
    },
    ed_3_gallery_hero_rows: ed('Gallery Hero + Rows', 'hero', 'hero_multi', [single(L), rows(R)], true),
    ed_3_gallery_rows_hero: ed('Gallery Rows + Hero', 'hero', 'hero_multi', [rows(L), single(R)], true),
    ed_3_gallery_hero_columns: ed('Gallery Hero + Columns', 'hero', 'hero_multi', [single(L), columns(R)], true),
    ed_3_gallery_columns_hero: ed('Gallery Columns + Hero', 'hero', 'hero_multi', [columns(L), single(R)], true),
    ed_4_gallery_rows_and_columns: ed('Gallery Rows and Columns', 'editorial', 'editorial_multi', [rows(L), columns(R)], true),
    ed_4_gallery_columns_and_rows: ed('Gallery Columns and Rows', 'editorial', 'editorial_multi', [columns(L), rows(R)], true),
    ed_4_gallery_columns: ed('Gallery Columns', 'editorial', 'editorial_multi', [columns(L), columns(R)], true),
    ed_4_gallery_counterpoint: ed(
      'Gallery Counterpoint Pairs',
      'editorial',
      'editorial_multi',
      [
        grid(L, 2, 1, rect(0.05, 0.05, 0.9, 0.6), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 2, 1, rect(0.05, 0.35, 0.9, 0.6), 'supporting', { preferredOrientation: 'portrait' }),
      ],
      true,
    ),
    ed_3_hero_left_mixed_right: ed('Bleed Hero + Mixed Pair', 'hero', 'hero_multi', [full(LB, 'hero'), mixed(R)], false),
    ed_3_mixed_left_hero_right: ed('Mixed Pair + Bleed Hero', 'hero', 'hero_multi', [mixed(L), full(RB, 'hero')], false),
    ed_3_gallery_hero_mixed: ed('Gallery Hero + Mixed Pair', 'hero', 'hero_multi', [single(L), mixed(R)], true),
    ed_3_gallery_mixed_hero: ed('Gallery Mixed Pair + Hero', 'hero', 'hero_multi', [mixed(L), single(R)], true),
  };

  const portraitNearFold = (zone: AnchorZone, width = 0.5): Region[] =>
    zone === L
      ? at(L, rect(1 - width, 0, width, 1), 'hero', { preferredOrientation: 'portrait' })
      : at(R, rect(0, 0, width, 1), 'hero', { preferredOrientation: 'portrait' });

  // A wall of 3 × 3 cells on a square page gives square cells; narrowed (or lowered) it gives
  // upright (or wide) cells of about 2:3 (3:2), the shape its photos are meant to have.
  const PORTRAIT_WALL = rect(0.15, 0, 0.7, 1);
  const LANDSCAPE_WALL = rect(0, 0.15, 1, 0.7);

  const EXTENDED_GROUP: Record<string, Entry> = {
    tpl_7_landscape_pair_center_portrait: {
      name: 'Landscape Pair + Centre Portrait',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        grid(L, 1, 2, rect(0, 0.1, 0.55, 0.8), 'supporting', { preferredOrientation: 'landscape' }),
        at(L, rect(0.55, 0.1, 0.45, 0.8), 'hero', { preferredOrientation: 'portrait' }),
        grid(R, 2, 2, rect(0, 0.1, 1, 0.8), 'supporting'),
      ],
    },
    tpl_7_column_rhythm: {
      name: 'Column Rhythm',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        stack(L, [0.6, 0.4], 'supporting', 0, 0.5),
        stack(L, [0.4, 0.6], 'supporting', 0.5, 0.5),
        at(R, rect(0, 0, 0.34, 1), 'supporting', { preferredOrientation: 'portrait' }),
        at(R, rect(0.34, 0.12, 0.32, 0.76), 'supporting', { preferredOrientation: 'portrait' }),
        at(R, rect(0.66, 0, 0.34, 1), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_7_hero_left_plus_mosaic: {
      name: 'Left Hero + Mosaic',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        full(L, 'hero'),
        row(R, 0, 0.4, [0.6, 0.4], 'supporting'),
        row(R, 0.4, 0.3, [0.5, 0.5], 'supporting'),
        row(R, 0.7, 0.3, [0.4, 0.6], 'supporting'),
      ],
    },
    tpl_7_staggered_strip: {
      name: 'Staggered Strip',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [
        row(L, 0.05, 0.45, [0.6, 0.4], 'supporting'),
        row(L, 0.5, 0.45, [0.4, 0.6], 'supporting'),
        grid(R, 3, 1, rect(0, 0.2, 1, 0.6), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_8_portrait_edges_landscape_columns: {
      name: 'Portrait Edges + Landscape Columns',
      family: 'grid',
      style: 'grid_multi',
      regions: [
        at(L, rect(0, 0, 0.4, 1), 'equal', { preferredOrientation: 'portrait' }),
        grid(L, 1, 3, rect(0.4, 0, 0.6, 1), 'equal', { preferredOrientation: 'landscape' }),
        grid(R, 1, 3, rect(0, 0, 0.6, 1), 'equal', { preferredOrientation: 'landscape' }),
        at(R, rect(0.6, 0, 0.4, 1), 'equal', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_8_brick_strip: {
      name: 'Brick Strip',
      family: 'asymmetric',
      style: 'asymmetric_multi',
      asymmetric: true,
      regions: [brick2(L), brick2(R)],
    },
    tpl_8_center_portrait_plus_wide_pair: {
      name: 'Centre Portrait + Wide Pair',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        portraitNearFold(L),
        grid(L, 1, 2, rect(0, 0, 0.5, 1), 'supporting'),
        grid(R, 1, 2, rect(0, 0, 1, 0.5), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 3, 1, rect(0, 0.5, 1, 0.5), 'supporting'),
      ],
    },
    tpl_8_mosaic_plus_portrait_pair: {
      name: 'Mosaic + Portrait Pair',
      family: 'mosaic',
      style: 'mosaic_multi',
      asymmetric: true,
      regions: [
        brick2(L),
        grid(R, 2, 1, rect(0, 0, 1, 0.6), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 2, 1, rect(0, 0.6, 1, 0.4), 'supporting'),
      ],
    },
    tpl_9_center_portrait_plus_grid: {
      name: 'Centre Portrait + Grid',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [portraitNearFold(L), grid(L, 1, 2, rect(0, 0, 0.5, 1), 'supporting'), grid(R, 2, 3, FULL, 'supporting')],
    },
    tpl_9_tall_hero_pair_plus_portrait_grid: {
      name: 'Tall Hero Pair + Portrait Grid',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        at(L, rect(0, 0, 0.5, 1), 'hero', { preferredOrientation: 'portrait', insetEdges: { right: true } }),
        at(L, rect(0.5, 0, 0.5, 1), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 4, 1, rect(0, 0, 1, 0.5), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 3, 1, rect(0, 0.5, 1, 0.5), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_9_wide_heroes_over_rows: {
      name: 'Wide Heroes over Rows',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        at(L, rect(0, 0, 1, 0.55), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 3, 1, rect(0, 0.55, 1, 0.45), 'supporting'),
        at(R, rect(0, 0, 1, 0.55), 'supporting', { preferredOrientation: 'landscape' }),
        grid(R, 4, 1, rect(0, 0.55, 1, 0.45), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_10_brick_plus_mosaic: {
      name: 'Brick + Mosaic',
      family: 'mosaic',
      style: 'mosaic_multi',
      asymmetric: true,
      regions: [
        brick3(L),
        at(R, rect(0, 0, 0.6, 1), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 1, 3, rect(0.6, 0, 0.4, 1), 'supporting'),
      ],
    },
    tpl_10_twin_center_portraits: {
      name: 'Twin Centre Portraits',
      family: 'hero',
      style: 'hero_multi',
      regions: [
        portraitNearFold(L, 0.45),
        grid(L, 2, 2, rect(0, 0, 0.55, 1), 'supporting'),
        at(R, rect(0, 0, 0.45, 1), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 2, 2, rect(0.45, 0, 0.55, 1), 'supporting'),
      ],
    },
    tpl_10_tall_hero_three_plus_portrait_grid: {
      name: 'Three Tall Heroes + Portrait Grid',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        grid(L, 3, 1, FULL, 'hero', { preferredOrientation: 'portrait' }),
        grid(R, 4, 1, rect(0, 0, 1, 0.5), 'supporting', { preferredOrientation: 'portrait' }),
        grid(R, 3, 1, rect(0, 0.5, 1, 0.5), 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_11_mosaic_plus_wide_hero_four: {
      name: 'Wide Hero and Four + Mosaic',
      family: 'mosaic',
      style: 'mosaic_multi',
      asymmetric: true,
      regions: [
        at(L, rect(0, 0, 1, 0.5), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 2, 2, rect(0, 0.5, 1, 0.5), 'supporting'),
        brick3(R),
      ],
    },
    tpl_11_center_portrait_plus_portrait_grid: {
      name: 'Centre Portrait + Portrait Grid',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        portraitNearFold(L),
        grid(L, 1, 2, rect(0, 0, 0.5, 1), 'supporting'),
        grid(R, 4, 2, FULL, 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_11_wide_pair_plus_portrait_wall: {
      name: 'Wide Pair + Portrait Wall',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        grid(L, 1, 2, FULL, 'hero', { preferredOrientation: 'landscape' }),
        grid(R, 3, 3, PORTRAIT_WALL, 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_12_tall_hero_three_plus_portrait_wall: {
      name: 'Three Tall Heroes + Portrait Wall',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        grid(L, 3, 1, FULL, 'hero', { preferredOrientation: 'portrait' }),
        grid(R, 3, 3, PORTRAIT_WALL, 'supporting', { preferredOrientation: 'portrait' }),
      ],
    },
    tpl_12_twin_mosaic: {
      name: 'Twin Mosaic',
      family: 'mosaic',
      style: 'mosaic_multi',
      regions: [brick3(L), brick3(L).map((r) => mirrorRegion(r, true))],
    },
    tpl_12_wide_hero_three_plus_landscape_wall: {
      name: 'Three Wide Heroes + Landscape Wall',
      family: 'hero',
      style: 'hero_multi',
      asymmetric: true,
      regions: [
        grid(L, 1, 3, FULL, 'hero', { preferredOrientation: 'landscape' }),
        grid(R, 3, 3, LANDSCAPE_WALL, 'supporting', { preferredOrientation: 'landscape' }),
      ],
    },
  };

  const PAGE_GROUP: Record<string, Entry> = {
    tpl_page_3_hero_left_pair: {
      name: 'Page Hero + Stacked Pair',
      family: 'hero',
      style: 'three_hero_plus_two',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'heroic'],
      regions: [at(L, rect(0, 0, 0.6, 1), 'hero'), grid(L, 1, 2, rect(0.6, 0, 0.4, 1), 'supporting')],
    },
    tpl_page_3_hero_top_pair: {
      name: 'Page Hero over Pair',
      family: 'hero',
      style: 'three_hero_plus_two',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'heroic'],
      regions: [
        at(L, rect(0, 0, 1, 0.6), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 2, 1, rect(0, 0.6, 1, 0.4), 'supporting'),
      ],
    },
    tpl_page_3_pair_over_wide: {
      name: 'Page Pair over Wide',
      family: 'asymmetric',
      style: 'three_asymmetric',
      asymmetric: true,
      tags: ['page', 'dynamic'],
      regions: [
        grid(L, 2, 1, rect(0, 0, 1, 0.4), 'supporting'),
        at(L, rect(0, 0.4, 1, 0.6), 'hero', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_page_4_hero_left_three: {
      name: 'Page Hero + Three Stacked',
      family: 'hero',
      style: 'four_hero_plus_three',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'heroic'],
      regions: [at(L, rect(0, 0, 0.6, 1), 'hero', { preferredOrientation: 'portrait' }), grid(L, 1, 3, rect(0.6, 0, 0.4, 1), 'supporting')],
    },
    tpl_page_4_hero_top_three: {
      name: 'Page Hero over Three',
      family: 'hero',
      style: 'four_hero_plus_three',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'heroic'],
      regions: [
        at(L, rect(0, 0, 1, 0.6), 'hero', { preferredOrientation: 'landscape' }),
        grid(L, 3, 1, rect(0, 0.6, 1, 0.4), 'supporting'),
      ],
    },
    tpl_page_4_staggered: {
      name: 'Page Staggered Four',
      family: 'mosaic',
      style: 'four_asymmetric',
      asymmetric: true,
      tags: ['page', 'dynamic'],
      regions: [brick2(L)],
    },
    tpl_page_5_pair_over_three: {
      name: 'Page Pair over Three',
      family: 'grid',
      style: 'grid_multi',
      tags: ['page', 'structured'],
      regions: [grid(L, 2, 1, rect(0, 0, 1, 0.5), 'equal'), grid(L, 3, 1, rect(0, 0.5, 1, 0.5), 'equal')],
    },
    tpl_page_5_hero_left_four: {
      name: 'Page Hero + Four Stacked',
      family: 'hero',
      style: 'hero_multi',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'heroic'],
      regions: [
        at(L, rect(0, 0, 0.6, 1), 'hero', { preferredOrientation: 'portrait' }),
        grid(L, 1, 4, rect(0.6, 0, 0.4, 1), 'supporting', { preferredOrientation: 'landscape' }),
      ],
    },
    tpl_page_5_hero_mosaic: {
      name: 'Page Hero Mosaic of Five',
      family: 'mosaic',
      style: 'mosaic_multi',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'dynamic'],
      regions: [
        at(L, rect(0, 0, 0.6, 0.6), 'hero'),
        grid(L, 1, 2, rect(0.6, 0, 0.4, 0.6), 'supporting'),
        grid(L, 2, 1, rect(0, 0.6, 1, 0.4), 'supporting'),
      ],
    },
    tpl_page_6_grid_2x3: {
      name: 'Page Grid 2×3',
      family: 'grid',
      style: 'grid_multi',
      tags: ['page', 'structured'],
      regions: [grid(L, 2, 3, FULL, 'equal')],
    },
    tpl_page_6_grid_3x2: {
      name: 'Page Grid 3×2',
      family: 'grid',
      style: 'grid_multi',
      tags: ['page', 'structured'],
      regions: [grid(L, 3, 2, FULL, 'equal')],
    },
    tpl_page_6_hero_mosaic: {
      name: 'Page Hero Mosaic of Six',
      family: 'mosaic',
      style: 'mosaic_multi',
      hero: 0,
      asymmetric: true,
      tags: ['page', 'dynamic'],
      regions: [
        at(L, rect(0, 0, 0.6, 0.6), 'hero'),
        grid(L, 1, 2, rect(0.6, 0, 0.4, 0.6), 'supporting'),
        grid(L, 3, 1, rect(0, 0.6, 1, 0.4), 'supporting'),
      ],
    },
  };

  return { FIRST_GROUP, MULTI_GROUP, EDITORIAL_GROUP, EXTENDED_GROUP, PAGE_GROUP };
}

const buildGroup = (group: Record<string, Entry>, minFrame?: number) =>
  Object.entries(group).map(([id, entry]) =>
    build(id, minFrame !== undefined && entry.minFrame === undefined ? { ...entry, minFrame } : entry),
  );

interface Catalogue {
  standard: readonly LayoutTemplate[];
  extended: readonly LayoutTemplate[];
  pageGroup: readonly LayoutTemplate[];
  all: readonly LayoutTemplate[];
  byId: ReadonlyMap<string, LayoutTemplate>;
}

// Built on first use: the catalogue takes milliseconds to build, which the page's start-up
// need not pay before anything lays out a spread.
let built: Catalogue | null = null;

function catalogue(): Catalogue {
  if (built) return built;
  const { FIRST_GROUP, MULTI_GROUP, EDITORIAL_GROUP, EXTENDED_GROUP, PAGE_GROUP } = groups();
  const standard = [...buildGroup(FIRST_GROUP, 35), ...buildGroup(MULTI_GROUP), ...buildGroup(EDITORIAL_GROUP)];
  const extended = [...standard, ...buildGroup(EXTENDED_GROUP)];
  const pageGroup = buildGroup(PAGE_GROUP);
  built = { standard, extended, pageGroup, all: [...extended, ...pageGroup], byId: new Map(extended.map((t) => [t.id, t])) };
  return built;
}

/** The templates the engine uses unless told otherwise. */
export const standardTemplates = (): readonly LayoutTemplate[] => catalogue().standard;
/** The standard set followed by the templates offered only when manual templates are asked for. */
export const extendedTemplates = (): readonly LayoutTemplate[] => catalogue().extended;
/** The templates of single pages that exist only in the page set. */
export const pageGroupTemplates = (): readonly LayoutTemplate[] => catalogue().pageGroup;
/** Every template of the catalogue, once: the extended set and the page group. */
export const allTemplates = (): readonly LayoutTemplate[] => catalogue().all;

/** A template of the extended set by id (the page set is not searched). */
export function templateById(id: string): LayoutTemplate | undefined {
  return catalogue().byId.get(id);
}

export function spreadStyleOf(id: string): SpreadStyle | undefined {
  return catalogue().byId.get(id)?.spreadStyle;
}

/** A template mirrored across the fold; it needs a right page unless its first region lay on the right page. */
export function mirrorTemplate(template: LayoutTemplate): LayoutTemplate {
  const firstOnRight = zoneSide(template.regions[0]?.anchorZone ?? 'left_safe') === 'right';
  return { ...template, requiresRightPage: !firstOnRight, regions: template.regions.map((r) => mirrorRegion(r, true)) };
}

const pageSets = new Map<'left' | 'right', readonly LayoutTemplate[]>();

/** The page set brought to one page: single-page templates of the extended set, then the page group. */
export function templatesForPage(side: 'left' | 'right'): readonly LayoutTemplate[] {
  let set = pageSets.get(side);
  if (!set) {
    const left = [...extendedTemplates().filter(isSinglePageTemplate), ...pageGroupTemplates()].map((t) =>
      t.regions[0]?.anchorZone.startsWith('left') ? t : mirrorTemplate(t),
    );
    set = side === 'left' ? left : left.map(mirrorTemplate);
    pageSets.set(side, set);
  }
  return set;
}
