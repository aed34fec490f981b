// The library tab's filters: photo count, type (family), style and spread direction, each with
// an "all" entry. A style is one of the template tags that has a name in the catalog.
import type { LayoutTemplate, TemplateFamily } from '../../../engine/layout';
import { tkey } from '../../../i18n';

/** The style names the library offers; a template tag outside this list is not a style. */
export const STYLE_KEYS = {
  airy: tkey('layout.style.airy'),
  asymmetric: tkey('layout.style.asymmetric'),
  balanced: tkey('layout.style.balanced'),
  bold: tkey('layout.style.bold'),
  cinematic: tkey('layout.style.cinematic'),
  classic: tkey('layout.style.classic'),
  clean: tkey('layout.style.clean'),
  'crop-free': tkey('layout.style.crop-free'),
  dramatic: tkey('layout.style.dramatic'),
  dynamic: tkey('layout.style.dynamic'),
  editorial: tkey('layout.style.editorial'),
  elegant: tkey('layout.style.elegant'),
  'full-bleed': tkey('layout.style.full-bleed'),
  grid: tkey('layout.style.grid'),
  heroic: tkey('layout.style.heroic'),
  intimate: tkey('layout.style.intimate'),
  layered: tkey('layout.style.layered'),
  magazine: tkey('layout.style.magazine'),
  minimal: tkey('layout.style.minimal'),
  modern: tkey('layout.style.modern'),
  mosaic: tkey('layout.style.mosaic'),
  panoramic: tkey('layout.style.panoramic'),
  playful: tkey('layout.style.playful'),
  rhythm: tkey('layout.style.rhythm'),
  story: tkey('layout.style.story'),
  structured: tkey('layout.style.structured'),
  symmetric: tkey('layout.style.symmetric'),
  whitespace: tkey('layout.style.whitespace'),
} as const;
export type StyleName = keyof typeof STYLE_KEYS;

export type Direction = 'horizontal' | 'vertical' | 'square';

export interface LibraryFilter {
  count: number;
  family: TemplateFamily | 'all';
  style: StyleName | 'all';
  direction: Direction | 'all';
}

const isStyle = (tag: string): tag is StyleName => Object.prototype.hasOwnProperty.call(STYLE_KEYS, tag);

/** The styles the templates carry, in the order of the style list. */
export function styleOptions(pool: readonly LayoutTemplate[]): StyleName[] {
  const present = new Set(pool.flatMap((tp) => tp.tags.filter(isStyle)));
  return (Object.keys(STYLE_KEYS) as StyleName[]).filter((s) => present.has(s));
}

/** The templates of exactly that photo count passing every filter, by photo count, family and name. */
export function filterTemplates(pool: readonly LayoutTemplate[], f: LibraryFilter): LayoutTemplate[] {
  return pool
    .filter(
      (tp) =>
        tp.photoCount === f.count &&
        (f.family === 'all' || tp.family === f.family) &&
        (f.style === 'all' || tp.tags.includes(f.style)) &&
        (f.direction === 'all' || tp.supportedOrientations.includes(f.direction)),
    )
    .sort((a, b) => a.photoCount - b.photoCount || a.family.localeCompare(b.family) || a.name.localeCompare(b.name));
}
