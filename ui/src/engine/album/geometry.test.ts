import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { printableBounds, safeBounds, spreadGeometryFromSettings, spreadSurface } from './geometry';
import { defaultAlbumSettings } from './settings';
import type { SpreadGeometryMm } from './types';

// The vectors the native geometry rule is tested with: both sides must give the same numbers.
const here = dirname(fileURLToPath(import.meta.url));
const vectors = JSON.parse(readFileSync(resolve(here, '../../../../tests/domain/data/spread_geometry_cases.json'), 'utf8')) as {
  cases: { name: string; settings: Parameters<typeof spreadGeometryFromSettings>[0]; expected: SpreadGeometryMm }[];
};

describe('the geometry rule', () => {
  it('has the shared vectors', () => {
    expect(vectors.cases.length).toBeGreaterThanOrEqual(10);
  });

  it.each(vectors.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const got = spreadGeometryFromSettings(c.settings);
    expect(got).toEqual(c.expected);
    // Key order is the record's table order, as the writer emits it.
    expect(Object.keys(got)).toEqual(Object.keys(c.expected));
  });
});

describe('spread surfaces', () => {
  const geometryMm = spreadGeometryFromSettings(defaultAlbumSettings);
  const page = { id: 'page_2' } as never;

  it('frames the bleed and offers both safe rectangles on a two-page spread', () => {
    const surface = spreadSurface({ geometryMm, rightPage: page });
    expect(surface.canvasRectMm).toEqual({ xMm: -3, yMm: -3, widthMm: 606, heightMm: 306 });
    expect(surface.safeRectsMm).toHaveLength(2);
    expect(printableBounds(surface)).toEqual({ xMm: -3, yMm: -3, widthMm: 606, heightMm: 306 });
    expect(safeBounds(surface)).toEqual({ xMm: 12, yMm: 12, widthMm: 576, heightMm: 276 });
    expect(surface.foldLines).toEqual([{ axis: 'x', atMm: 300, kind: 'gutter', widthMm: 10 }]);
  });

  it('cuts the printable area at the fold when there is no right page', () => {
    const surface = spreadSurface({ geometryMm, rightPage: null });
    expect(surface.printableRectsMm).toEqual([{ xMm: -3, yMm: -3, widthMm: 303, heightMm: 306 }]);
    expect(surface.safeRectsMm).toEqual([geometryMm.leftPageSafeRectMm]);
  });

  it('gives the same surface object until the geometry record is replaced', () => {
    expect(spreadSurface({ geometryMm, rightPage: page })).toBe(spreadSurface({ geometryMm, rightPage: page }));
    expect(spreadSurface({ geometryMm: { ...geometryMm }, rightPage: page })).not.toBe(spreadSurface({ geometryMm, rightPage: page }));
  });
});
