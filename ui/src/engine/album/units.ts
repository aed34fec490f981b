// Lengths in the interface: stored lengths are millimetres; input and display follow the
// album's unit. One rounding rule (halves towards positive infinity) for every step.
export type MeasurementUnit = 'mm' | 'inch';

export const MM_PER_INCH = 25.4;
/** Screen pixels per millimetre at 100 % zoom: 96 px per inch of paper. */
export const PX_PER_MM_AT_100 = 96 / 25.4;
export const MIN_ZOOM_PERCENT = 10;
export const MAX_ZOOM_PERCENT = 400;
/** Lengths closer than this are equal; also the rounding step of stored lengths. */
export const LENGTH_TOLERANCE_MM = 0.001;

/** Rounds to a multiple of `step`, halves going up. Works on the scaled integer to avoid 1.005-style drift. */
export function roundToStep(value: number, step: number): number {
  const inverse = Math.round(1 / step);
  const scaled = value * inverse;
  // A product such as 2.0625 * 1000 may land a hair below the half; nudge by a relative epsilon.
  const nudged = scaled + Math.abs(scaled) * 1e-12;
  return Math.floor(nudged + 0.5) / inverse;
}

export function roundMm(mm: number): number {
  return roundToStep(mm, 0.001);
}

export function inchesToMm(inches: number): number {
  return roundMm(inches * MM_PER_INCH);
}

export function mmToInches(mm: number): number {
  return roundToStep(mm / MM_PER_INCH, 0.0001);
}

/** The number an input field shows for a length. */
export function lengthForInput(mm: number, unit: MeasurementUnit): number {
  return unit === 'inch' ? roundToStep(mmToInches(mm), 0.001) : roundToStep(mm, 0.01);
}

/** The length in millimetres of a number typed in a field. */
export function lengthFromInput(value: number, unit: MeasurementUnit): number {
  return unit === 'inch' ? inchesToMm(value) : roundMm(value);
}

export interface UnitLabels {
  mm: string;
  inch: string;
}

/** Display text of a length, with the locale's number marks and the unit's label. */
export function formatLength(mm: number, unit: MeasurementUnit, locale: string, labels: UnitLabels): string {
  const inches = unit === 'inch';
  const value = inches ? mmToInches(mm) : mm;
  const text = new Intl.NumberFormat(locale, { maximumFractionDigits: inches ? 2 : 1, minimumFractionDigits: 0 }).format(value);
  return `${text} ${inches ? labels.inch : labels.mm}`;
}
