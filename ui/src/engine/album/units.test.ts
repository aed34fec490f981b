import { describe, expect, it } from 'vitest';
import { formatLength, inchesToMm, lengthForInput, lengthFromInput, mmToInches, roundMm } from './units';

const labels = { mm: 'mm', inch: 'in' };

describe('lengths', () => {
  it.each([
    ['roundMm 2.0625 (half goes up)', roundMm(2.0625), 2.063],
    ['roundMm -2.0625 (half goes up, towards +inf)', roundMm(-2.0625), -2.062],
    ['roundMm 120.0005', roundMm(120.0005), 120.001],
    ['inchesToMm 0.125', inchesToMm(0.125), 3.175],
    ['inchesToMm 12', inchesToMm(12), 304.8],
    ['mmToInches 3.175', mmToInches(3.175), 0.125],
    ['mmToInches 10', mmToInches(10), 0.3937],
    ['lengthForInput 3.175 mm in inches', lengthForInput(3.175, 'inch'), 0.125],
    ['lengthForInput 10 mm in inches', lengthForInput(10, 'inch'), 0.394],
    ['lengthForInput 12.125 mm in mm', lengthForInput(12.125, 'mm'), 12.13],
    ['lengthForInput 304.8 mm in inches', lengthForInput(304.8, 'inch'), 12],
    ['lengthFromInput 12 in', lengthFromInput(12, 'inch'), 304.8],
    ['lengthFromInput 12.0004 mm', lengthFromInput(12.0004, 'mm'), 12],
  ])('%s', (_name, got, expected) => {
    expect(got).toBe(expected);
  });

  it.each([
    [300, 'mm', 'en-US', '300 mm'],
    [12.5, 'mm', 'en-US', '12.5 mm'],
    [12.75, 'mm', 'en-US', '12.8 mm'],
    [304.8, 'mm', 'en-US', '304.8 mm'],
    [304.8, 'inch', 'en-US', '12 in'],
    [10, 'inch', 'en-US', '0.39 in'],
    [12.5, 'mm', 'de-DE', '12,5 mm'],
  ] as const)('formats %d mm as %s in %s', (mm, unit, locale, text) => {
    expect(formatLength(mm, unit, locale, labels)).toBe(text);
  });
});
