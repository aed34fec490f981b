// A chapter's opening spread: a new spread at the chapter's start, laid out around one hero
// photo of the chapter and carrying the chapter's title; closing removes it again. Both are
// pure changes of the album; `toggleChapterOpening` commits one as one undo step.
import {
  chapterRange,
  gridSlotImages,
  isImage,
  makeSpread,
  nowIso,
  renumberPages,
  textElementFrom,
  type Album,
  type AlbumChapter,
  type RectMm,
  type Spread,
  type TextStyle,
} from '../../../engine/album';
import { pageStepNotice, spreadRefusalNotice, type SpreadCountRule } from '../../../engine/album/spreadCount';
import { chooseFlowLayout, freshAntiRepetition } from '../../../engine/flow';
import { candidateOnSpread, generateLayoutCandidates, type LayoutPhotoInput, type PhotoAnalysis } from '../../../engine/layout';
import { tkey } from '../../../i18n';
import { applyAutoSpineCached } from '../../../state/album/cover/coverLab';
import { commitAlbumEdit, showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import { applyChapters, OPENING_TEXT_PREFIX } from './chapterOperations';

export const OPENING_LABELS = { open: 'Open chapter opening', close: 'Close chapter opening' } as const;

/** The first line of the editorial title design. */
export const OPENING_TITLE_STYLE: TextStyle = {
  fontFamilyId: 'eb-garamond',
  fontSizePt: 30,
  lineHeight: 1.15,
  letterSpacingEm: 0,
  align: 'left',
  colorHex: '#2B2A28',
  weight: 400,
  italic: false,
  underline: false,
  stroke: null,
  autoFit: false,
};

export interface OpeningPhotoFacts {
  capturedAtIso?: string | null;
  widthPx?: number | null;
  heightPx?: number | null;
  aspectRatio?: number | null;
}

export interface OpeningContext {
  rule: SpreadCountRule;
  /** Culling marks by photo id. */
  marks: ReadonlyMap<string, { flag?: string | null; rating?: number }>;
  /** The library's photos by id. */
  photos: ReadonlyMap<string, OpeningPhotoFacts>;
  analyses?: Readonly<Record<string, PhotoAnalysis>>;
  smartCrop: boolean;
  /** The random part of the title text's id. */
  suffix?: () => string;
}

export interface OpeningRefusal {
  key: string;
  params?: Record<string, number>;
}

export type OpeningOutcome = { ok: true; album: Album; activeIndex: number } | { ok: false; refusal: OpeningRefusal };

const FAILED: OpeningRefusal = { key: tkey('storyboard.notice.openingFailed') };
const refuse = (refusal: OpeningRefusal): OpeningOutcome => ({ ok: false, refusal });
const r3 = (v: number) => Math.round(v * 1000) / 1000 + 0;

const randomSuffix = () =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function' ? crypto.randomUUID() : Date.now().toString(36);

/** The chapter's hero: a pick scores 1000, each star 10; the first of the highest wins. */
export function openingHero(album: Album, chapterId: string, marks: OpeningContext['marks']): string | null {
  const range = chapterRange(album, chapterId);
  if (!range) return null;
  let best: string | null = null;
  let bestScore = -1;
  for (let i = range.contentStart; i < range.end; i++) {
    for (const frame of gridSlotImages(album.spreads[i])) {
      const id = typeof frame.photoId === 'string' && frame.photoId !== '' ? frame.photoId : null;
      if (!id) continue;
      const mark = marks.get(id);
      const score = (mark?.flag === 'pick' ? 1000 : 0) + 10 * (mark?.rating ?? 0);
      if (score > bestScore) {
        best = id;
        bestScore = score;
      }
    }
  }
  return best;
}

/** "spread_" and the position + 1, with "_2", "_3", … while the album has that id. */
function openingSpreadId(album: Album, start: number): string {
  const taken = new Set(album.spreads.map((s) => s.id));
  const base = `spread_${start + 1}`;
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}_${n}`)) n++;
  return `${base}_${n}`;
}

function overlap(a: RectMm, b: RectMm): number {
  const w = Math.min(a.xMm + a.widthMm, b.xMm + b.widthMm) - Math.max(a.xMm, b.xMm);
  const h = Math.min(a.yMm + a.heightMm, b.yMm + b.heightMm) - Math.max(a.yMm, b.yMm);
  return w > 0 && h > 0 ? w * h : 0;
}

/** The safe area of the page less covered by visible photo frames (left on a tie or without a right page). */
function titlePage(spread: Spread): RectMm {
  const g = spread.geometryMm;
  if (!spread.rightPage) return g.leftPageSafeRectMm;
  const frames = spread.elements.filter((e) => isImage(e) && e.visible !== false);
  const covered = (safe: RectMm) => frames.reduce((sum, e) => sum + overlap(e, safe), 0);
  return covered(g.rightPageSafeRectMm) < covered(g.leftPageSafeRectMm) ? g.rightPageSafeRectMm : g.leftPageSafeRectMm;
}

function heroInput(album: Album, photoId: string, context: OpeningContext): LayoutPhotoInput | null {
  const facts = context.photos.get(photoId);
  const analysis = context.analyses?.[photoId] ?? null;
  if (facts) {
    const w = facts.widthPx ?? 0;
    const h = facts.heightPx ?? 0;
    if (w > 0 && h > 0) return { id: photoId, width: w, height: h, analysis };
    const aspect = facts.aspectRatio && facts.aspectRatio > 0 ? facts.aspectRatio : 1.5;
    return { id: photoId, width: Math.round(aspect * 4000), height: 4000, analysis };
  }
  const frame = album.spreads.flatMap((s) => gridSlotImages(s)).find((e) => e.photoId === photoId);
  if (!frame) return null;
  const w = frame.sourceWidthPx ?? 0;
  const h = frame.sourceHeightPx ?? 0;
  const aspect = w > 0 && h > 0 ? w / h : 1.5;
  return { id: photoId, width: Math.round(aspect * 4000), height: 4000, analysis: null };
}

/** Opens the chapter's opening spread: the hero laid out alone on a new spread at the chapter's start, with the title. */
export function openChapterOpening(album: Album, chapterId: string, context: OpeningContext): OpeningOutcome {
  const heroId = openingHero(album, chapterId, context.marks);
  if (!heroId) return refuse(FAILED);
  const hero = heroInput(album, heroId, context);
  if (!hero) return refuse(FAILED);
  const range = chapterRange(album, chapterId);
  if (!range) return refuse({ key: tkey('storyboard.notice.openingGone') });
  if (range.openingIndex !== null) return refuse({ key: tkey('storyboard.notice.openingExists') });
  if (album.spreads.length >= context.rule.max) return refuse(spreadRefusalNotice('spread_limit_reached', context.rule));
  const start = range.start;
  const id = openingSpreadId(album, start);
  const blank = makeSpread(album.settings, start, id, true);
  const generated = generateLayoutCandidates({
    photos: [hero],
    spreadGeometryMm: blank.geometryMm,
    constraints: { hasRightPage: true, preservePhotoOrder: true, allowSinglePageTemplates: true },
    smartCrop: context.smartCrop,
  });
  const chosen = generated.ok
    ? chooseFlowLayout(generated.candidates, {
        seed: 1,
        position: start,
        state: freshAntiRepetition(),
        signatureDiversity: false,
        hero: false,
        aspect: new Map([[hero.id, hero.width / hero.height]]),
        geometry: blank.geometryMm,
        style: album.settings.spreadStyle === 'airy' ? 'airy' : 'tight',
      })
    : null;
  if (!chosen) return refuse({ key: tkey('storyboard.notice.openingLayoutFailed') });
  const laid = candidateOnSpread(blank, chosen, [hero]);
  const safe = titlePage(laid);
  const top = Math.max(0, ...laid.elements.map((e) => e.zIndex)) + 1;
  const first = range.groupChapters[0];
  const title = textElementFrom({
    id: `${OPENING_TEXT_PREFIX}${first.id}_${(context.suffix ?? randomSuffix)()}`,
    xMm: r3(safe.xMm + 0.08 * safe.widthMm),
    yMm: r3(safe.yMm + 0.08 * safe.heightMm),
    widthMm: r3(0.84 * safe.widthMm),
    heightMm: r3(0.12 * safe.heightMm),
    zIndex: top,
    content: first.title,
    style: { ...OPENING_TITLE_STYLE },
  });
  const opening: Spread = { ...laid, elements: [...laid.elements, title] };
  const spreads = [...album.spreads.slice(0, start), opening, ...album.spreads.slice(start)];
  const renumbered = renumberPages(album, spreads, Number(album.settings.pageCount ?? album.spreads.length * 2) + 2);
  const group = new Set(range.groupChapters.map((c) => c.id));
  const chapters = (album.chapters ?? []).map((c): AlbumChapter =>
    group.has(c.id) ? { ...c, firstSpreadId: id, openingSpreadId: id } : c,
  );
  return { ok: true, album: applyChapters(renumbered, chapters, renumbered.spreads), activeIndex: start };
}

/** Removes the chapter's opening spread; the chapters of its group start where it stood. */
export function closeChapterOpening(album: Album, chapterId: string, rule: SpreadCountRule): OpeningOutcome {
  const range = chapterRange(album, chapterId);
  const active = useAlbumDocument.getState().activeSpreadIndex;
  if (!range || range.openingIndex === null) return { ok: true, album, activeIndex: active };
  if (album.spreads.length <= rule.min) return refuse(spreadRefusalNotice('spread_minimum_reached', rule));
  const at = range.openingIndex;
  const spreads = album.spreads.filter((_, i) => i !== at);
  const pages = Math.max(2, Number(album.settings.pageCount ?? album.spreads.length * 2) - 2);
  const renumbered = renumberPages(album, spreads, pages);
  const group = new Set(range.groupChapters.map((c) => c.id));
  const successor = renumbered.spreads[Math.min(range.start, renumbered.spreads.length - 1)];
  const chapters = (album.chapters ?? []).flatMap((c): AlbumChapter[] => {
    if (!group.has(c.id)) return [c];
    if (!successor) return [];
    const { openingSpreadId: _gone, ...rest } = c;
    return [{ ...rest, firstSpreadId: successor.id }];
  });
  return {
    ok: true,
    album: { ...applyChapters(renumbered, chapters, renumbered.spreads), updatedAtIso: nowIso() },
    activeIndex: Math.min(range.start, renumbered.spreads.length - 1),
  };
}

/** Whether the chapter has an opening spread now. */
export const hasOpening = (album: Album, chapterId: string) => chapterRange(album, chapterId)?.openingIndex != null;

/**
 * Opens or closes the chapter's opening spread as one undo step, keeps the automatic spine in
 * step and refreshes the spread-count notice; a refusal is an error notice and changes nothing.
 */
export function toggleChapterOpening(chapterId: string, context: OpeningContext): boolean {
  const album = useAlbumDocument.getState().album;
  const open = !hasOpening(album, chapterId);
  let outcome: OpeningOutcome;
  try {
    outcome = open ? openChapterOpening(album, chapterId, context) : closeChapterOpening(album, chapterId, context.rule);
  } catch {
    outcome = refuse({ key: tkey('storyboard.notice.openingLayoutFailed') });
  }
  if (!outcome.ok) {
    showNotice({ kind: 'error', key: outcome.refusal.key, params: outcome.refusal.params });
    return false;
  }
  if (outcome.album === album) return false;
  const committed = commitAlbumEdit(
    applyAutoSpineCached(outcome.album),
    open ? OPENING_LABELS.open : OPENING_LABELS.close,
    outcome.activeIndex,
  );
  const step = pageStepNotice(context.rule, outcome.album.spreads.length);
  const current = useAlbumDocument.getState().notice;
  if (step) showNotice({ kind: 'info', code: 'spread_page_step', ...step });
  else if (current?.code === 'spread_page_step') showNotice(null);
  return committed;
}
