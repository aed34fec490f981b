// Layout scoring: 100 minus penalties for the print-craft rules of an album (crop, aspect,
// the binding, the safe area, even gaps, balance, coverage for the template's style,
// resolution and faces), with warnings for the worst of them.
import { fitInside, type RectMm, type SpreadGeometryMm } from '../album';
import type { LayoutConstraints, LayoutPhoto, LayoutScore, LayoutTemplate, PlacementSlot } from './types';
import { significantFacesOf } from './smartCrop';
import { crossesFold, gutterOverlap } from './slots';
import { zoneSide } from './zones';

const r2 = (v: number) => Math.round(v * 100) / 100 + 0;
const r3 = (v: number) => Math.round(v * 1000) / 1000 + 0;

type ScoreConstraints = Pick<
  LayoutConstraints,
  'maxCropRatio' | 'allowGutterCross' | 'spacingMm' | 'minPhotoWidthMm' | 'minPhotoHeightMm' | 'hasRightPage'
>;

const STYLE_BANDS: Record<string, [number, number]> = {
  single_editorial_whitespace: [0.22, 0.56],
  single_safe_centered: [0.48, 1],
  single_full_bleed: [0.75, 1.35],
  panoramic_full_spread: [0.75, 1.35],
  panoramic_single_page: [0.32, 0.72],
};

function sharedArea(a: RectMm, b: RectMm): number {
  const w = Math.min(a.xMm + a.widthMm, b.xMm + b.widthMm) - Math.max(a.xMm, b.xMm);
  const h = Math.min(a.yMm + a.heightMm, b.yMm + b.heightMm) - Math.max(a.yMm, b.yMm);
  return w > 0 && h > 0 ? w * h : 0;
}

const frameOf = (s: PlacementSlot): RectMm => ({ xMm: s.x, yMm: s.y, widthMm: s.width, heightMm: s.height });

/** Total frame area over the usable area of the pages the frames use. */
export function coverageOf(slots: readonly PlacementSlot[], g: SpreadGeometryMm): number {
  const ls = g.leftPageSafeRectMm;
  const rs = g.rightPageSafeRectMm;
  const sides = new Set(slots.map((s) => zoneSide(s.anchorZone)));
  let usable: number;
  if (sides.has('spread')) usable = (rs.xMm + rs.widthMm - ls.xMm) * ls.heightMm;
  else usable = ls.widthMm * ls.heightMm * (sides.has('left') && sides.has('right') ? 2 : 1);
  const total = slots.reduce((sum, s) => sum + s.width * s.height, 0);
  return r3(total / Math.max(1, usable));
}

function spacingPenalty(slots: readonly PlacementSlot[], gap: number): number {
  if (slots.length < 2) return 0;
  const limit = Math.max(3 * gap, 24);
  const gaps: number[] = [];
  const collect = (d: number) => {
    if (d >= -0.05 && d <= limit) gaps.push(Math.max(0, d));
  };
  for (let i = 0; i < slots.length; i++) {
    for (let j = i + 1; j < slots.length; j++) {
      const a = slots[i];
      const b = slots[j];
      if (zoneSide(a.anchorZone) !== zoneSide(b.anchorZone)) continue;
      const vertical = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
      const horizontal = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
      if (vertical > 5) collect(a.x < b.x ? b.x - (a.x + a.width) : a.x - (b.x + b.width));
      if (horizontal > 5) collect(a.y < b.y ? b.y - (a.y + a.height) : a.y - (b.y + b.height));
    }
  }
  if (gaps.length === 0) return 0;
  const off = gaps.reduce((sum, d) => (Math.abs(d - gap) > 0.15 ? sum + Math.abs(d - gap) : sum), 0);
  return (2.5 * off) / gaps.length;
}

function balancePenalty(template: LayoutTemplate, slots: readonly PlacementSlot[], g: SpreadGeometryMm): number {
  const total = slots.reduce((sum, s) => sum + s.width * s.height, 0);
  if (!(total > 0)) return 0;
  const cx = slots.reduce((sum, s) => sum + (s.x + s.width / 2) * s.width * s.height, 0) / total;
  const cy = slots.reduce((sum, s) => sum + (s.y + s.height / 2) * s.width * s.height, 0) / total;
  const sides = new Set(slots.map((s) => zoneSide(s.anchorZone)));
  const ref =
    sides.has('spread') || (sides.has('left') && sides.has('right'))
      ? g.spreadTrimRectMm
      : sides.has('right')
        ? g.rightPageSafeRectMm
        : g.leftPageSafeRectMm;
  const dx = Math.abs(cx - (ref.xMm + ref.widthMm / 2)) / (ref.widthMm / 2);
  const dy = Math.abs(cy - (ref.yMm + ref.heightMm / 2)) / (ref.heightMm / 2);
  return template.intentionalAsymmetry ? 3.2 * dx + 3.5 * dy : 7.5 * dx + 7.5 * dy;
}

export function scoreLayout(
  template: LayoutTemplate,
  slots: readonly PlacementSlot[],
  photos: ReadonlyMap<string, LayoutPhoto>,
  g: SpreadGeometryMm,
  c: ScoreConstraints,
): LayoutScore {
  const warnings: string[] = [];
  const n = slots.length;
  let matted = 0;
  let crop = 0;
  let aspect = 0;
  let gutter = 0;
  let safe = 0;
  let size = 0;
  let dpi = 0;
  let faceCut = 0;
  let faceGutter = 0;
  let faceBleed = 0;
  const G = g.gutterZoneRectMm.widthMm;
  const ls = g.leftPageSafeRectMm;
  const rs = c.hasRightPage ? g.rightPageSafeRectMm : ls;
  for (const slot of slots) {
    const photo = photos.get(slot.photoId);
    const cr = slot.crop.croppedAreaRatio;
    const a = photo?.aspectRatio;
    const f = slot.crop.targetAspectRatio;
    const frame = frameOf(slot);
    if (slot.matted) matted += 1000;
    crop += 32 * cr;
    if (cr > c.maxCropRatio) {
      crop += 65 * (cr - c.maxCropRatio);
      warnings.push(
        `Photo "${slot.photoId}" in slot ${slot.slotIndex} crops ${(cr * 100).toFixed(1)}% of image area (exceeds ${(c.maxCropRatio * 100).toFixed(0)}% threshold).`,
      );
    }
    aspect += 14 * Math.abs(Math.log(slot.crop.sourceAspectRatio / f));
    if (a !== undefined) {
      if ((a < 0.85 && f > 1.25) || (a > 1.2 && f < 0.8)) aspect += 8;
      const region = template.regions[slot.slotIndex];
      const m = template.minHeroAspectRatio;
      if (region?.role === 'hero' && m !== undefined && a < m) {
        aspect += 18 * (m - a);
        warnings.push(
          `Photo "${slot.photoId}" in slot ${slot.slotIndex} has aspect ratio ${a.toFixed(3)}, below the panoramic hero minimum ${m.toFixed(2)}.`,
        );
      }
    }
    const J = 1 + 0.75 * cr;
    const k = a ?? slot.crop.sourceAspectRatio;
    if (crossesFold(frame, g)) {
      if (!c.allowGutterCross) {
        gutter += 85;
        warnings.push(`Placement slot ${slot.slotIndex} crosses the center fold while gutter crossing is disabled.`);
      } else {
        const base = 4 + (28 * G) / slot.width;
        const centring = 1 + 0.35 * (1 - Math.min(1, Math.abs(slot.x + slot.width / 2 - g.centerFoldXMm) / (slot.width / 2)));
        const shape = k >= 2 ? 0.35 : k >= 1.45 ? 0.7 : 1.75;
        const extra = k < 1.45 ? 10 : 0;
        gutter += (base * centring * shape + extra) * J;
        warnings.push(
          `Photo "${slot.photoId}" spans across the center binding fold (${G} mm gutter zone); verify key facial details are not on the spine.`,
        );
      }
    } else if (slot.anchorZone === 'left_bleed' || slot.anchorZone === 'right_bleed') {
      const o = gutterOverlap(frame, g);
      if (o > 0) {
        const shape = k >= 2 ? 0.35 : k >= 1.45 ? 0.7 : 1.4;
        gutter += (0.5 + (G > 0 ? (2.5 * o) / G : 0)) * shape * J;
        warnings.push(
          `Full-bleed photo "${slot.photoId}" terminates at the center binding spine (${o} mm gutter overlap); verify critical subject detail is not lost in the binding.`,
        );
      }
    }
    if (photo?.analysis) {
      const faces = significantFacesOf(photo.analysis);
      const shown = slot.fitMode === 'fit' && slot.width > 0 && slot.height > 0 ? fitInside(frame, photo.width / photo.height) : frame;
      const v = slot.crop.visibleSourceRect;
      let cut = 0;
      let inGutter = 0;
      let inBleed = 0;
      for (const face of faces) {
        const fr = face.rect;
        const mapped: RectMm = {
          xMm: shown.xMm + ((fr.x - v.x) / v.width) * shown.widthMm,
          yMm: shown.yMm + ((fr.y - v.y) / v.height) * shown.heightMm,
          widthMm: (fr.width / v.width) * shown.widthMm,
          heightMm: (fr.height / v.height) * shown.heightMm,
        };
        const faceArea = mapped.widthMm * mapped.heightMm;
        if (!(faceArea > 0) || !Number.isFinite(faceArea)) continue;
        const outside = Math.min(1, Math.max(0, 1 - sharedArea(mapped, frame) / faceArea));
        if (outside > 0.02) {
          cut += 12 + 25 * outside;
          warnings.push(`Face "${face.id}" in slot ${slot.slotIndex} is ${(outside * 100).toFixed(0)}% outside the frame.`);
        }
        if (sharedArea(mapped, g.gutterZoneRectMm) > 0.25) {
          inGutter += 70 + 30 * face.confidence;
          warnings.push(`Face "${face.id}" in slot ${slot.slotIndex} overlaps the ${G} mm center gutter; the binding will obscure it.`);
        }
        if (faceArea - sharedArea(mapped, g.spreadTrimRectMm) > 0.02 * faceArea) {
          inBleed += 30;
          warnings.push(`Face "${face.id}" in slot ${slot.slotIndex} crosses the trim edge into the bleed zone.`);
        }
      }
      faceCut += Math.min(30, cut);
      faceGutter += Math.min(100, inGutter);
      faceBleed += Math.min(60, inBleed);
    }
    if (!template.usesFullBleed) {
      const over =
        Math.max(0, ls.xMm - slot.x) +
        Math.max(0, slot.x + slot.width - (rs.xMm + rs.widthMm)) +
        Math.max(0, ls.yMm - slot.y) +
        Math.max(0, slot.y + slot.height - (ls.yMm + ls.heightMm));
      if (over > 0.02) safe += 60 * over;
    }
    if (slot.width < c.minPhotoWidthMm - 0.02 || slot.height < c.minPhotoHeightMm - 0.02) size += 75;
    else {
      const s = Math.min(slot.width, slot.height);
      const m = Math.min(c.minPhotoWidthMm, c.minPhotoHeightMm);
      const soft = 1.35 * m;
      if (s < soft) size += (12 * (soft - s)) / (soft - m);
    }
    if (photo && slot.effectiveDpi < photo.minEffectiveDpi) {
      const d = photo.minEffectiveDpi;
      dpi += (25 * (d - slot.effectiveDpi)) / d;
      warnings.push(
        `Photo "${slot.photoId}" in slot ${slot.slotIndex} has effective print resolution ${slot.effectiveDpi} DPI (below ${d} DPI target).`,
      );
    }
  }
  const mean = (v: number) => (n > 0 ? v / n : 0);
  const coverage = coverageOf(slots, g);
  const [low, high] = STYLE_BANDS[template.style] ?? [0.42, 1.05];
  const unused = coverage < low ? 35 * (low - coverage) : coverage > high ? 18 * (coverage - high) : 0;
  const parts = {
    cropPenalty: r2(mean(crop)),
    aspectRatioMismatchPenalty: r2(mean(aspect)),
    gutterRiskPenalty: r2(gutter),
    safeAreaViolationPenalty: r2(safe),
    minPhotoSizePenalty: r2(mean(size)),
    spacingConsistencyPenalty: r2(spacingPenalty(slots, c.spacingMm)),
    compositionBalancePenalty: r2(balancePenalty(template, slots, g)),
    unusedSpacePenalty: r2(unused),
    dpiPenalty: r2(mean(dpi)),
    faceCutPenalty: r2(Math.min(30, faceCut)),
    faceInGutterPenalty: r2(Math.min(100, faceGutter)),
    faceInBleedPenalty: r2(Math.min(60, faceBleed)),
    mattedFallbackPenalty: r2(matted),
  };
  const totalPenalty = r2(Object.values(parts).reduce((sum, v) => sum + v, 0));
  const rawScore = r2(100 - totalPenalty);
  return { totalScore: Math.min(100, Math.max(0, rawScore)), rawScore, totalPenalty, ...parts, warnings };
}
