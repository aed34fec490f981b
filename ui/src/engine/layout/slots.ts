// Placement slots: the centred cover crop, the effective resolution, and the check of a
// layout against the spread's physical rules and its own consistency. A layout with any
// issue is never offered.
import { cropFitReport, effectiveDpiFor, fitInside, roundMm, type RectMm, type SpreadGeometryMm } from '../album';
import type { CropFit, LayoutCheck, LayoutConstraints, LayoutPhoto, NormRect, PlacementSlot, ValidationIssue } from './types';
import { isBleedZone, isSpreadZone, zoneRect } from './zones';

const EPS = 0.02;
const r6 = (v: number) => Math.round(v * 1e6) / 1e6 + 0;
const positive = (v: number) => Number.isFinite(v) && v > 0;

/** The CropFit of a visible rectangle (fractions) of a W × H photo in a frame of ratio t. */
export function cropFitOf(visible: NormRect, widthPx: number, heightPx: number, targetAspect: number): CropFit {
  const v = { x: r6(visible.x), y: r6(visible.y), width: r6(visible.width), height: r6(visible.height) };
  return {
    sourceAspectRatio: r6(widthPx / heightPx),
    targetAspectRatio: r6(targetAspect),
    scale: r6(Math.max(1 / visible.width, 1 / visible.height)),
    cropOffsetX: v.x,
    cropOffsetY: v.y,
    visibleSourceRect: v,
    visiblePixelRect: {
      xPx: r6(v.x * widthPx),
      yPx: r6(v.y * heightPx),
      widthPx: r6(v.width * widthPx),
      heightPx: r6(v.height * heightPx),
    },
    croppedAreaRatio: r6(1 - Math.min(1, Math.max(0, v.width * v.height))),
  };
}

/** The centred crop of the frame's proportions, ratios to six decimals; a size that is not finite and positive raises. */
export function centredCoverCrop(photo: { width: number; height: number }, frameWidthMm: number, frameHeightMm: number): CropFit {
  const report = cropFitReport(photo.width, photo.height, frameWidthMm, frameHeightMm);
  return {
    ...report,
    sourceAspectRatio: r6(report.sourceAspectRatio),
    targetAspectRatio: r6(report.targetAspectRatio),
    scale: r6(report.scale),
  };
}

/** Pixels per inch of the visible part on its frame, the smaller axis, to 0.1; 0 for unusable input. */
export function computeEffectiveDpi(visibleWidthPx: number, visibleHeightPx: number, frameWidthMm: number, frameHeightMm: number): number {
  return effectiveDpiFor(visibleWidthPx, visibleHeightPx, frameWidthMm, frameHeightMm);
}

/** Whether a frame crosses the centre fold (by more than 0.02 mm on each side). */
export function crossesFold(frame: RectMm, g: SpreadGeometryMm): boolean {
  return frame.xMm < g.centerFoldXMm - EPS && frame.xMm + frame.widthMm > g.centerFoldXMm + EPS;
}

/** The width a frame shares with the gutter zone, when above 0.02 mm. */
export function gutterOverlap(frame: RectMm, g: SpreadGeometryMm): number {
  const gz = g.gutterZoneRectMm;
  if (!(gz.widthMm > 0)) return 0;
  const shared = Math.min(frame.xMm + frame.widthMm, gz.xMm + gz.widthMm) - Math.max(frame.xMm, gz.xMm);
  return shared > EPS ? roundMm(shared) : 0;
}

const slotFrame = (s: PlacementSlot): RectMm => ({ xMm: s.x, yMm: s.y, widthMm: s.width, heightMm: s.height });
const leaves = (f: RectMm, box: RectMm, eps = EPS) =>
  f.xMm < box.xMm - eps ||
  f.yMm < box.yMm - eps ||
  f.xMm + f.widthMm > box.xMm + box.widthMm + eps ||
  f.yMm + f.heightMm > box.yMm + box.heightMm + eps;
const box = (r: RectMm) => `(${r.xMm},${r.yMm} ${r.widthMm}x${r.heightMm} mm)`;
const fixed = (v: number, digits: number) => v.toFixed(digits);

type SlotConstraints = Pick<
  LayoutConstraints,
  'minPhotoWidthMm' | 'minPhotoHeightMm' | 'hasRightPage' | 'allowFullBleed' | 'allowGutterCross'
>;

function cropNumbers(c: CropFit): number[] {
  const v = c.visibleSourceRect;
  const p = c.visiblePixelRect;
  return [
    c.sourceAspectRatio,
    c.targetAspectRatio,
    c.scale,
    c.cropOffsetX,
    c.cropOffsetY,
    c.croppedAreaRatio,
    v.x,
    v.y,
    v.width,
    v.height,
    p.xPx,
    p.yPx,
    p.widthPx,
    p.heightPx,
  ];
}

function cropIsValid(c: CropFit): boolean {
  if (!cropNumbers(c).every(Number.isFinite)) return false;
  const v = c.visibleSourceRect;
  const p = c.visiblePixelRect;
  if (c.sourceAspectRatio <= 0 || c.targetAspectRatio <= 0 || c.scale < 1 - 0.0001) return false;
  const unit = (x: number) => x >= -0.0001 && x <= 1.0001;
  if (!unit(c.cropOffsetX) || !unit(c.cropOffsetY) || !unit(c.croppedAreaRatio)) return false;
  if (v.x < -0.0001 || v.y < -0.0001 || v.width <= 0 || v.height <= 0 || v.width > 1.0001 || v.height > 1.0001) return false;
  if (v.x + v.width > 1.0001 || v.y + v.height > 1.0001) return false;
  return !(p.xPx < -0.0001 || p.yPx < -0.0001 || p.widthPx <= 0 || p.heightPx <= 0);
}

/** The issues of one slot, in the order the checks run. */
export function validatePlacementSlot(
  slot: PlacementSlot,
  photo: LayoutPhoto | undefined,
  g: SpreadGeometryMm,
  constraints: SlotConstraints,
  templateUsesFullBleed: boolean,
): ValidationIssue[] {
  const i = slot.slotIndex;
  const issue = (code: ValidationIssue['code'], message: string): ValidationIssue => ({ code, photoId: slot.photoId, message });
  if (![slot.x, slot.y, slot.width, slot.height].every(Number.isFinite)) {
    return [issue('NON_FINITE_COORDINATE', `Placement slot ${i} ("${slot.photoId}") has non-finite coordinates.`)];
  }
  if (slot.width <= 0 || slot.height <= 0) {
    return [
      issue(
        'NON_POSITIVE_DIMENSION',
        `Placement slot ${i} ("${slot.photoId}") has non-positive physical dimensions (${slot.width}x${slot.height} mm).`,
      ),
    ];
  }
  const out: ValidationIssue[] = [];
  const frame = slotFrame(slot);
  const zone = slot.anchorZone;
  const bleed = isBleedZone(zone);
  if (slot.width < constraints.minPhotoWidthMm - EPS || slot.height < constraints.minPhotoHeightMm - EPS) {
    out.push(
      issue(
        'BELOW_MIN_PHOTO_SIZE',
        `Placement slot ${i} (${slot.width}x${slot.height} mm) is smaller than minimum allowed size (${constraints.minPhotoWidthMm}x${constraints.minPhotoHeightMm} mm).`,
      ),
    );
  }
  const zr = zoneRect(zone, g);
  if (leaves(frame, zr)) out.push(issue('OUTSIDE_ANCHOR_ZONE', `Placement slot ${i} exceeds its ${zone} anchor zone ${box(zr)}.`));
  if (!constraints.hasRightPage && (zone === 'right_safe' || zone === 'right_bleed' || isSpreadZone(zone))) {
    out.push(issue('OUTSIDE_ALLOWED_BOUNDS', `Placement slot ${i} uses ${zone} but the spread has no right page.`));
  }
  if (bleed && (!templateUsesFullBleed || !constraints.allowFullBleed)) {
    out.push(issue('BLEED_NOT_ALLOWED', `Placement slot ${i} uses ${zone} while full bleed is disabled or not declared by the template.`));
  }
  const outer = bleed ? g.spreadBleedRectMm : constraints.hasRightPage ? g.spreadTrimRectMm : g.leftPageTrimRectMm;
  if (leaves(frame, outer)) out.push(issue('OUTSIDE_ALLOWED_BOUNDS', `Placement slot ${i} exceeds outer allowed bounds ${box(outer)}.`));
  if (!bleed) {
    const ls = g.leftPageSafeRectMm;
    const rs = constraints.hasRightPage ? g.rightPageSafeRectMm : ls;
    const safe = { xMm: ls.xMm, yMm: ls.yMm, widthMm: rs.xMm + rs.widthMm - ls.xMm, heightMm: ls.heightMm };
    if (leaves(frame, safe)) out.push(issue('SAFE_AREA_VIOLATION', `Non-bleed placement slot ${i} violates Safe Area margins.`));
    const overlap = isSpreadZone(zone) ? 0 : gutterOverlap(frame, g);
    if (overlap > 0)
      out.push(issue('SAFE_AREA_VIOLATION', `Single-page placement slot ${i} intrudes ${overlap} mm into the center binding gutter.`));
  }
  if (crossesFold(frame, g)) {
    if (!constraints.allowGutterCross)
      out.push(issue('UNALLOWED_GUTTER_INTRUSION', `Placement slot ${i} crosses the center fold while allowGutterCross is false.`));
    if (!isSpreadZone(zone))
      out.push(issue('UNALLOWED_GUTTER_INTRUSION', `Placement slot ${i} crosses the center fold from a non-spread anchor zone (${zone}).`));
  }
  const c = slot.crop;
  if (!cropIsValid(c)) out.push(issue('INVALID_CROP_BOUNDS', `Placement slot ${i} has invalid normalized crop parameters.`));
  if (!cropNumbers(c).every(Number.isFinite)) return out;
  const slotAspect = slot.width / slot.height;
  const pixelAspect = c.visiblePixelRect.widthPx / c.visiblePixelRect.heightPx;
  const fit = slot.fitMode === 'fit';
  if (!fit && Math.abs(pixelAspect - slotAspect) > 0.0015) {
    out.push(
      issue(
        'ASPECT_RATIO_STRETCH_DISTORTION',
        `Placement slot ${i} stretches photo aspect ratio (visiblePixelAspect=${fixed(pixelAspect, 4)} vs slotAspect=${fixed(slotAspect, 4)}).`,
      ),
    );
  }
  if (Math.abs(c.targetAspectRatio - slotAspect) > 0.0015) {
    out.push(
      issue(
        'ASPECT_RATIO_STRETCH_DISTORTION',
        `Placement slot ${i} targetAspectRatio (${fixed(c.targetAspectRatio, 4)}) does not match physical slot aspect (${fixed(slotAspect, 4)}).`,
      ),
    );
  }
  const known = photo !== undefined && positive(photo.width) && positive(photo.height);
  if (known) {
    const photoAspect = photo.width / photo.height;
    if (Math.abs(c.sourceAspectRatio - photoAspect) > 0.0015) {
      out.push(
        issue(
          'ASPECT_RATIO_STRETCH_DISTORTION',
          `Placement slot ${i} sourceAspectRatio (${fixed(c.sourceAspectRatio, 4)}) does not match photo aspect (${fixed(photoAspect, 4)}).`,
        ),
      );
    }
    const v = c.visibleSourceRect;
    const sourceAspect = (v.width * photo.width) / (v.height * photo.height);
    if (!fit && Math.abs(sourceAspect - slotAspect) > 0.0015 * slotAspect) {
      out.push(
        issue(
          'ASPECT_RATIO_STRETCH_DISTORTION',
          `Placement slot ${i} visibleSourceRect aspect (${fixed(sourceAspect, 4)}) does not match physical slot aspect (${fixed(slotAspect, 4)}).`,
        ),
      );
    }
    const p = c.visiblePixelRect;
    if (p.xPx + p.widthPx > photo.width + 0.01 || p.yPx + p.heightPx > photo.height + 0.01) {
      out.push(
        issue(
          'INVALID_CROP_BOUNDS',
          `Placement slot ${i} visible pixel rectangle exceeds source dimensions (${photo.width}x${photo.height} px).`,
        ),
      );
    }
  }
  const area = 1 - c.visibleSourceRect.width * c.visibleSourceRect.height;
  if (Math.abs(c.croppedAreaRatio - area) > 0.001) {
    out.push(
      issue(
        'INVALID_CROP_BOUNDS',
        `Placement slot ${i} croppedAreaRatio (${fixed(c.croppedAreaRatio, 4)}) does not match normalized visible area (${fixed(area, 4)}).`,
      ),
    );
  }
  if (!Number.isFinite(slot.effectiveDpi) || slot.effectiveDpi < 0) {
    out.push(issue('EFFECTIVE_DPI_MISMATCH', `Placement slot ${i} has a non-finite or negative effective DPI.`));
  } else {
    const shown = fit && known ? fitInside(frame, photo.width / photo.height) : frame;
    const recomputed = computeEffectiveDpi(c.visiblePixelRect.widthPx, c.visiblePixelRect.heightPx, shown.widthMm, shown.heightMm);
    if (Math.abs(recomputed - slot.effectiveDpi) > 0.2 + 0.0001 * recomputed) {
      out.push(
        issue(
          'EFFECTIVE_DPI_MISMATCH',
          `Placement slot ${i} effective DPI (${slot.effectiveDpi}) does not match crop/physical size (${recomputed}).`,
        ),
      );
    }
  }
  return out;
}

/** The area two frames share, counted when both the shared width and height exceed 0.02 mm. */
export function overlapArea(a: RectMm, b: RectMm): number {
  const w = Math.min(a.xMm + a.widthMm, b.xMm + b.widthMm) - Math.max(a.xMm, b.xMm);
  const h = Math.min(a.yMm + a.heightMm, b.yMm + b.heightMm) - Math.max(a.yMm, b.yMm);
  return w > EPS && h > EPS ? Math.round(w * h * 1000) / 1000 : 0;
}

export function validateLayout(
  slots: readonly PlacementSlot[],
  templateUsesFullBleed: boolean,
  photos: ReadonlyMap<string, LayoutPhoto>,
  g: SpreadGeometryMm,
  constraints: SlotConstraints,
): LayoutCheck {
  const issues: ValidationIssue[] = [];
  const seen = new Set<string>();
  for (const slot of slots) {
    if (seen.has(slot.photoId)) {
      issues.push({
        code: 'DUPLICATE_PHOTO_ASSIGNMENT',
        photoId: slot.photoId,
        message: `Photo "${slot.photoId}" is assigned to more than one placement slot.`,
      });
    }
    seen.add(slot.photoId);
    issues.push(...validatePlacementSlot(slot, photos.get(slot.photoId), g, constraints, templateUsesFullBleed));
  }
  for (let i = 0; i < slots.length; i++) {
    for (let j = i + 1; j < slots.length; j++) {
      const area = overlapArea(slotFrame(slots[i]), slotFrame(slots[j]));
      if (area > 0) {
        issues.push({
          code: 'PLACEMENT_OVERLAP',
          photoId: `${slots[i].photoId}<->${slots[j].photoId}`,
          message: `Placements in slots ${i} and ${j} overlap by ${area} mm^2.`,
        });
      }
    }
  }
  return { valid: issues.length === 0, issues, boundingBoxMm: boundingBox(slots) };
}

function boundingBox(slots: readonly PlacementSlot[]): RectMm {
  if (slots.length === 0) return { xMm: 0, yMm: 0, widthMm: 0, heightMm: 0 };
  const left = Math.min(...slots.map((s) => s.x));
  const top = Math.min(...slots.map((s) => s.y));
  const right = Math.max(...slots.map((s) => s.x + s.width));
  const bottom = Math.max(...slots.map((s) => s.y + s.height));
  return { xMm: roundMm(left), yMm: roundMm(top), widthMm: roundMm(right - left), heightMm: roundMm(bottom - top) };
}
