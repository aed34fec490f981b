// Typographic templates (lock-ups): small compositions of two or three text lines in matching
// carried fonts, placed on the freer page and grouped. Sizes are given for a 300 mm page and
// scale with the page's smaller side, never below 6 pt.
import type { EditingSurface } from './geometry';
import type { AlbumInfoRole } from './info';
import type { RectMm, TextStyle } from './types';
import { DEFAULT_TEXT_STYLE } from './textTools';
import { roundMm } from './units';

export interface LockupLine {
  role: string;
  contentKey: string;
  infoRole?: AlbumInfoRole;
  rect: [number, number, number, number];
  style: {
    fontFamilyId: string;
    fontSizePt: number;
    weight: number;
    letterSpacingEm: number;
    italic?: boolean;
    align?: 'left' | 'center' | 'right';
    lineHeight?: number;
  };
}

export interface Lockup {
  id: string;
  nameKey: string;
  lines: LockupLine[];
}

const line = (
  role: string,
  contentKey: string,
  infoRole: AlbumInfoRole | undefined,
  rect: LockupLine['rect'],
  style: LockupLine['style'],
): LockupLine => ({
  role,
  contentKey,
  ...(infoRole ? { infoRole } : {}),
  rect,
  style,
});
const f = (fontFamilyId: string, fontSizePt: number, letterSpacingEm: number, extra: Partial<LockupLine['style']> = {}) => ({
  fontFamilyId,
  fontSizePt,
  weight: 400,
  letterSpacingEm,
  ...extra,
});

export const LOCKUPS: readonly Lockup[] = [
  {
    id: 'lockup_couple_classic',
    nameKey: 'lockup.coupleClassic',
    lines: [
      line('names', 'lockup.sample.names', 'names', [0.08, 0.4, 0.84, 0.12], f('cormorant-garamond', 40, 0.02)),
      line('date', 'lockup.sample.date', 'date', [0.25, 0.54, 0.5, 0.05], f('montserrat', 9, 0.3)),
    ],
  },
  {
    id: 'lockup_script_names',
    nameKey: 'lockup.scriptNames',
    lines: [
      line('names', 'lockup.sample.names', 'names', [0.06, 0.38, 0.88, 0.15], f('great-vibes', 48, 0)),
      line('subtitle', 'lockup.sample.place', 'place', [0.2, 0.55, 0.6, 0.05], f('eb-garamond', 11, 0.12, { italic: true })),
    ],
  },
  {
    id: 'lockup_monogram',
    nameKey: 'lockup.monogram',
    lines: [
      line('monogram', 'lockup.sample.monogram', 'monogram', [0.3, 0.34, 0.4, 0.16], f('cormorant-garamond', 64, 0.05, { italic: true })),
      line('date', 'lockup.sample.dateShort', 'dateYear', [0.3, 0.52, 0.4, 0.05], f('montserrat', 8, 0.35)),
    ],
  },
  {
    id: 'lockup_roman_date',
    nameKey: 'lockup.romanDate',
    lines: [
      line('numeral', 'lockup.sample.roman', undefined, [0.15, 0.42, 0.7, 0.08], f('source-serif-4', 22, 0.25)),
      line('names', 'lockup.sample.names', 'names', [0.15, 0.52, 0.7, 0.05], f('montserrat', 9, 0.3)),
    ],
  },
  {
    id: 'lockup_editorial_title',
    nameKey: 'lockup.editorialTitle',
    lines: [
      line('title', 'lockup.sample.title', undefined, [0.08, 0.08, 0.84, 0.1], f('eb-garamond', 30, 0, { align: 'left' })),
      line('subtitle', 'lockup.sample.subtitle', undefined, [0.08, 0.19, 0.6, 0.05], f('inter', 9, 0.18, { align: 'left' })),
    ],
  },
  {
    id: 'lockup_modern_caps',
    nameKey: 'lockup.modernCaps',
    lines: [
      line('names', 'lockup.sample.names', 'names', [0.08, 0.4, 0.84, 0.12], f('bebas-neue', 54, 0.12)),
      line('date', 'lockup.sample.date', 'date', [0.2, 0.54, 0.6, 0.05], f('montserrat', 9, 0.4)),
    ],
  },
  {
    id: 'lockup_big_date',
    nameKey: 'lockup.bigDate',
    lines: [
      line('date', 'lockup.sample.date', 'date', [0.08, 0.36, 0.84, 0.16], f('bebas-neue', 72, 0.04)),
      line('names', 'lockup.sample.names', 'names', [0.15, 0.54, 0.7, 0.05], f('montserrat', 10, 0.35)),
    ],
  },
  {
    id: 'lockup_minimal_corner',
    nameKey: 'lockup.minimalCorner',
    lines: [
      line('names', 'lockup.sample.names', 'names', [0, 0.83, 0.7, 0.06], f('inter', 14, 0.02, { weight: 700, align: 'left' })),
      line('date', 'lockup.sample.date', 'date', [0, 0.895, 0.7, 0.04], f('inter', 9, 0.06, { align: 'left' })),
      line('place', 'lockup.sample.place', 'place', [0, 0.94, 0.7, 0.04], f('inter', 9, 0.06, { align: 'left' })),
    ],
  },
  {
    id: 'lockup_display_script',
    nameKey: 'lockup.displayScript',
    lines: [
      line('names', 'lockup.sample.names', 'names', [0.06, 0.36, 0.88, 0.12], f('abril-fatface', 44, 0.01)),
      line('note', 'lockup.sample.script', undefined, [0.15, 0.48, 0.7, 0.1], f('great-vibes', 34, 0)),
      line('date', 'lockup.sample.date', 'date', [0.25, 0.6, 0.5, 0.04], f('montserrat', 8, 0.35)),
    ],
  },
  {
    id: 'lockup_chapter_number',
    nameKey: 'lockup.chapterNumber',
    lines: [
      line('numeral', 'lockup.sample.chapterNumber', undefined, [0.06, 0.06, 0.5, 0.18], f('bebas-neue', 96, 0.02, { align: 'left' })),
      line(
        'title',
        'lockup.sample.chapterTitle',
        undefined,
        [0.06, 0.25, 0.8, 0.07],
        f('eb-garamond', 26, 0, { italic: true, align: 'left' }),
      ),
      line('subtitle', 'lockup.sample.chapterNote', undefined, [0.06, 0.33, 0.8, 0.04], f('inter', 9, 0.2, { align: 'left' })),
    ],
  },
  {
    id: 'lockup_quote',
    nameKey: 'lockup.quote',
    lines: [
      line(
        'note',
        'lockup.sample.quote',
        undefined,
        [0.1, 0.36, 0.8, 0.2],
        f('cormorant-garamond', 26, 0, { italic: true, lineHeight: 1.3 }),
      ),
      line('names', 'lockup.sample.names', 'names', [0.2, 0.58, 0.6, 0.04], f('montserrat', 8, 0.3)),
    ],
  },
  {
    id: 'lockup_handwritten_note',
    nameKey: 'lockup.handwrittenNote',
    lines: [
      line('note', 'lockup.sample.note', undefined, [0.1, 0.4, 0.8, 0.12], f('caveat', 36, 0)),
      line('date', 'lockup.sample.date', 'date', [0.25, 0.53, 0.5, 0.06], f('caveat', 18, 0.02)),
    ],
  },
];

export function lockupById(id: string): Lockup | undefined {
  return LOCKUPS.find((l) => l.id === id);
}

/** One placed line: its full style (scaled size) and its box on the page's safe rectangle. */
export function placeLockup(
  lockup: Lockup,
  safe: RectMm,
  surface: Pick<EditingSurface, 'pageSizeMm'>,
): { line: LockupLine; style: TextStyle; box: RectMm }[] {
  const a = Math.min(surface.pageSizeMm.widthMm, surface.pageSizeMm.heightMm) / 300;
  return lockup.lines.map((l) => {
    const { fontSizePt, align, lineHeight, ...rest } = l.style;
    const [x, y, w, h] = l.rect;
    return {
      line: l,
      style: {
        ...DEFAULT_TEXT_STYLE,
        ...rest,
        fontSizePt: Math.max(6, Math.floor(fontSizePt * a + 0.5)),
        colorHex: '#2B2A28',
        align: align ?? 'center',
        lineHeight: lineHeight ?? 1.15,
      },
      box: {
        xMm: roundMm(safe.xMm + x * safe.widthMm),
        yMm: roundMm(safe.yMm + y * safe.heightMm),
        widthMm: roundMm(w * safe.widthMm),
        heightMm: roundMm(h * safe.heightMm),
      },
    };
  });
}
