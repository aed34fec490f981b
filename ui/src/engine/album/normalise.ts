// The album normaliser: every album that reaches the interface passes it. It completes
// spreads and elements, migrates a legacy lab profile into a lab selection, cleans chapters
// and information, and brings older schemas to version 2. A broken document (missing or
// wrongly typed fields) comes out usable. An album that needs nothing is the same object.
import { normaliseCover } from './cover';
import { normalizeChapters } from './chapters';
import { normalizeSpread } from './elements';
import { spreadGeometryFromSettings } from './geometry';
import { normalizeAlbumInfo } from './info';
import { labSelectionFromProfileId } from './lab';
import { defaultAlbumSettings } from './settings';
import type { Album, AlbumSettings, Spread } from './types';
import { isFiniteNumber, isRecord } from './types';

function usableSettings(settings: unknown): AlbumSettings {
  if (!isRecord(settings)) return defaultAlbumSettings;
  const d = defaultAlbumSettings;
  const size = (v: unknown, fallback: { widthMm: number; heightMm: number }) =>
    isRecord(v) && isFiniteNumber(v.widthMm) && isFiniteNumber(v.heightMm) ? (v as unknown as typeof fallback) : fallback;
  const margins = (v: unknown, fallback: AlbumSettings['bleed']) =>
    isRecord(v) && isFiniteNumber(v.topMm) && isFiniteNumber(v.bottomMm) && isFiniteNumber(v.outerMm)
      ? (v as unknown as AlbumSettings['bleed'])
      : fallback;
  const fixed: AlbumSettings = {
    ...(settings as unknown as AlbumSettings),
    name: typeof settings.name === 'string' ? settings.name : d.name,
    unit: settings.unit === 'inch' ? 'inch' : 'mm',
    pageCount: isFiniteNumber(settings.pageCount) ? settings.pageCount : d.pageCount,
    pageDimensions: size(settings.pageDimensions, d.pageDimensions),
    bleed: margins(settings.bleed, d.bleed),
    safeArea: margins(settings.safeArea, d.safeArea),
    gutter: isRecord(settings.gutter) && isFiniteNumber(settings.gutter.widthMm) ? (settings.gutter as { widthMm: number }) : d.gutter,
    backgroundColor: typeof settings.backgroundColor === 'string' ? settings.backgroundColor : d.backgroundColor,
  };
  const same = (Object.keys(fixed) as (keyof AlbumSettings)[]).every((key) => fixed[key] === (settings as Record<string, unknown>)[key]);
  return same ? (settings as unknown as AlbumSettings) : fixed;
}

function usableSpread(spread: unknown, settings: AlbumSettings, index: number): Spread | null {
  if (!isRecord(spread)) return null;
  let s = spread as unknown as Spread;
  if (!isRecord(s.geometryMm) || !isRecord((s.geometryMm as unknown as Record<string, unknown>).spreadBleedRectMm)) {
    s = { ...s, geometryMm: spreadGeometryFromSettings(settings) };
  }
  if (typeof s.id !== 'string') s = { ...s, id: `spread_${index + 1}` };
  if (s.leftPage === undefined) s = { ...s, leftPage: null };
  if (s.rightPage === undefined) s = { ...s, rightPage: null };
  return normalizeSpread(s, settings.backgroundColor);
}

export function normaliseAlbum(input: Album): Album {
  const album = input;
  const settings0 = usableSettings(album.settings);
  let settings = settings0;
  const rawSpreads: unknown[] = Array.isArray(album.spreads) ? album.spreads : [];
  let spreadsChanged = !Array.isArray(album.spreads);
  const spreads: Spread[] = [];
  rawSpreads.forEach((raw, i) => {
    const spread = usableSpread(raw, settings, i);
    if (spread !== raw) spreadsChanged = true;
    if (spread) spreads.push(spread);
  });
  const cover = normaliseCover(album.cover, { settings });
  if (typeof album.labProfileId === 'string' && album.labProfileId && !settings.print?.labSelection) {
    settings = { ...settings, print: { ...(settings.print ?? {}), labSelection: labSelectionFromProfileId(album.labProfileId) } };
  }
  const chapters = Array.isArray(album.chapters)
    ? normalizeChapters(album.chapters.filter(isRecord) as Album['chapters'], spreads)
    : undefined;
  const info = normalizeAlbumInfo(album.info);
  const chaptersSame = chapters === album.chapters || (chapters === undefined && album.chapters === undefined);
  const infoSame = info === album.info || (info === undefined && album.info === undefined);
  const unchanged =
    !spreadsChanged &&
    settings === album.settings &&
    cover === album.cover &&
    chaptersSame &&
    infoSame &&
    isFiniteNumber(album.schemaVersion) &&
    album.schemaVersion >= 2 &&
    'cover' in album &&
    'labProfileId' in album &&
    'styleKitId' in album;
  if (unchanged) return album;
  const { chapters: _c, info: _i, ...rest } = album;
  return {
    ...rest,
    id: typeof album.id === 'string' ? album.id : `album_${Date.now()}`,
    schemaVersion: 2,
    createdAtIso: typeof album.createdAtIso === 'string' ? album.createdAtIso : '',
    updatedAtIso: typeof album.updatedAtIso === 'string' ? album.updatedAtIso : '',
    settings,
    spreads: spreadsChanged ? spreads : album.spreads,
    cover,
    labProfileId: typeof album.labProfileId === 'string' ? album.labProfileId : null,
    styleKitId: typeof album.styleKitId === 'string' ? album.styleKitId : null,
    ...(chapters !== undefined ? { chapters } : {}),
    ...(info !== undefined ? { info } : {}),
  };
}
