// Spread background editing: the palette, the base colour a background shows, the defaults
// when the kind changes, gradient stops and angles, and the hex colour field's parser.
import type { Background } from './types';
import { isFiniteNumber, isRecord } from './types';

export const BACKGROUND_PALETTE = ['#FFFFFF', '#F7F4EE', '#EFE9DF', '#E4DED3', '#D6D0C4', '#8E8A82', '#2B2A28', '#111111'] as const;
export const MAX_GRADIENT_STOPS = 4;

export interface GradientStop {
  offset: number;
  colorHex: string;
}

export type BackgroundTab = 'color' | 'gradient' | 'photo';

const stopsOf = (background: Background | null | undefined): GradientStop[] =>
  Array.isArray(background?.stops) ? (background.stops as unknown[]).filter(isRecord).map((s) => s as unknown as GradientStop) : [];

/** The colour a background shows first: solid colour, first stop, texture tint, else the album's colour. */
export function backgroundBaseColor(background: Background | null | undefined, albumColour: string): string {
  if (!background) return albumColour;
  if (background.kind === 'solid' && typeof background.colorHex === 'string') return background.colorHex;
  if (background.kind === 'linear_gradient' || background.kind === 'radial_gradient')
    return stopsOf(background)[0]?.colorHex ?? albumColour;
  if (background.kind === 'texture' && typeof background.tintHex === 'string') return background.tintHex;
  return albumColour;
}

export function backgroundTab(background: Background | null | undefined): BackgroundTab {
  if (background?.kind === 'linear_gradient' || background?.kind === 'radial_gradient') return 'gradient';
  if (background?.kind === 'image') return 'photo';
  return 'color';
}

/** The background a tab gives; null when "Photo" has no photo (nothing changes). */
export function backgroundForTab(
  tab: BackgroundTab,
  current: Background | null | undefined,
  albumColour: string,
  photoId?: string | null,
): Background | null {
  const base = backgroundBaseColor(current, albumColour);
  if (tab === 'color') return { kind: 'solid', colorHex: base };
  if (tab === 'gradient') {
    return {
      kind: 'linear_gradient',
      angleDeg: 180,
      stops: [
        { offset: 0, colorHex: base },
        { offset: 1, colorHex: '#E4DED3' },
      ],
    };
  }
  if (!photoId) return null;
  return { kind: 'image', photoId, opacity: 0.35, blendMode: 'normal', crop: { x: 0, y: 0, width: 1, height: 1 } };
}

export function switchGradientKind(gradient: Background, kind: 'linear' | 'radial'): Background {
  const stops = stopsOf(gradient);
  if (kind === 'linear') {
    const angleDeg = gradient.kind === 'linear_gradient' && isFiniteNumber(gradient.angleDeg) ? gradient.angleDeg : 180;
    return { kind: 'linear_gradient', angleDeg, stops };
  }
  return { kind: 'radial_gradient', centerX: 0.5, centerY: 0.5, stops };
}

/** "#" and six hexadecimal digits in capitals, after trimming and adding a missing "#"; else null. */
export function parseHexColor(text: string): string | null {
  const trimmed = text.trim();
  const withHash = trimmed.startsWith('#') ? trimmed : `#${trimmed}`;
  return /^#[0-9a-fA-F]{6}$/.test(withHash) ? withHash.toUpperCase() : null;
}

/** The dial's angle for a pointer offset (y down): straight up 0, right 90, whole degrees. */
export function dialAngle(dx: number, dy: number): number {
  if (dx === 0 && dy === 0) return 0;
  const deg = (Math.atan2(dx, -dy) * 180) / Math.PI;
  return Math.round(((deg % 360) + 360) % 360) % 360;
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;
const sorted = (stops: readonly GradientStop[]) => stops.slice().sort((a, b) => a.offset - b.offset);

/** A stop in the middle of the widest gap, coloured as the gap's left stop; at most four stops. */
export function addGradientStop(stops: readonly GradientStop[]): GradientStop[] {
  if (stops.length >= MAX_GRADIENT_STOPS) return stops.slice();
  const order = sorted(stops);
  if (order.length < 2) return [...order, { offset: 1, colorHex: order[0]?.colorHex ?? '#FFFFFF' }];
  let at = 0;
  let widest = -Infinity;
  for (let i = 0; i + 1 < order.length; i++) {
    const gap = order[i + 1].offset - order[i].offset;
    if (gap > widest) {
      widest = gap;
      at = i;
    }
  }
  const middle = round3((order[at].offset + order[at + 1].offset) / 2);
  return sorted([...order, { offset: middle, colorHex: order[at].colorHex }]);
}

export function removeGradientStop(stops: readonly GradientStop[], index: number): GradientStop[] {
  if (stops.length <= 2 || index < 0 || index >= stops.length) return stops.slice();
  return stops.filter((_, i) => i !== index);
}

/** Relative lightness of "#RRGGBB" from 0 to 1; 1 for anything else. */
export function colourLightness(hex: string): number {
  if (!/^#[0-9a-fA-F]{6}$/.test(hex)) return 1;
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
}

/** A new shape's fill: the first palette colour darker than the background, else lighter from the end. */
export function defaultShapeFill(background: Background | null | undefined, albumColour: string): string {
  const light = colourLightness(backgroundBaseColor(background, albumColour));
  const darker = BACKGROUND_PALETTE.find((c) => colourLightness(c) < light - 0.000001);
  if (darker) return darker;
  const lighter = [...BACKGROUND_PALETTE].reverse().find((c) => colourLightness(c) > light + 0.000001);
  return lighter ?? '#111111';
}
