// Auto, Auto straighten and Match Colors through the store and the fake bridge: one undoable
// edit each, the notices, the match target, and the match undo that keeps a hand edit.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import type { ImageElement, SpreadElement } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../album/documentStore';
import { setQuickAdjustValue } from '../album/styleOperations';
import { autoAdjust, autoStraighten, forgetQuickAdjustState, matchPlan, matchSpreadColors, undoColorMatch } from './quickAdjust';
import { openFirstSpread } from '../../test/album';

const state = () => useAlbumDocument.getState();
const element = (id: string) => state().album.spreads[0].elements.find((e) => e.id === id) as ImageElement;
const frame = (id: string, photoId: string | null, extra: Partial<ImageElement> = {}) =>
  ({
    id,
    kind: 'image',
    photoId,
    xMm: 0,
    yMm: 0,
    widthMm: 100,
    heightMm: 80,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    crop: { x: 0, y: 0, width: 1, height: 1 },
    fitMode: 'fill',
    sourceWidthPx: 4000,
    sourceHeightPx: 3200,
    ...extra,
  }) as SpreadElement;

const open = (elements: SpreadElement[], locked = false) => openFirstSpread(elements, { locked });
const notice = () => state().notice;
// The four values as the renderer reads them (absent is 0).
const values = (id: string) => {
  const a = (element(id).adjust ?? {}) as Record<string, number>;
  return [a.exposure ?? 0, a.contrast ?? 0, a.temperature ?? 0, a.tint ?? 0];
};

let bridge: FakeBridge;
beforeEach(() => {
  resetAlbumDocument();
  forgetQuickAdjustState();
  bridge = installFakeBridge();
});
afterEach(() => bridge.uninstall());

describe('Auto', () => {
  it('writes the replies in one undoable edit and skips blank photos', async () => {
    open([frame('a', 'pa'), frame('b', 'pb'), frame('c', 'pc', { adjust: { exposure: 10 } })]);
    const replies: Record<string, unknown> = {
      pa: {
        adjust: { exposure: 30, contrast: 5, temperature: -4 },
        faces: 1,
        skinLimited: false,
        balanced: false,
        millis: 2,
        blank: false,
      },
      pb: { adjust: { exposure: 0, contrast: 0, temperature: 0 }, faces: 0, skinLimited: false, balanced: true, millis: 2, blank: true },
      pc: { adjust: { exposure: 10, contrast: 0, temperature: 0 }, faces: 0, skinLimited: false, balanced: false, millis: 2, blank: false },
    };
    bridge.handle('quick_adjust_auto', (args: Record<string, unknown>) => replies[String(args.photoId)]);
    const undoDepth = state().undoStack.length;
    await autoAdjust([element('a'), element('b'), element('c')]);
    expect(values('a')).toEqual([30, 5, -4, 0]);
    expect(element('b').adjust ?? null).toBeNull();
    expect(element('c').adjust).toEqual({ exposure: 10 });
    expect(state().undoStack.length).toBe(undoDepth + 1);
  });

  it.each([
    ['all blank', { blank: true, balanced: true, adjust: {} }, 'album.style.adjust.blank'],
    ['already balanced', { blank: false, balanced: false, adjust: { exposure: 0 } }, 'album.style.adjust.balancedOne'],
  ])('says so when %s', async (_, reply, key) => {
    open([frame('a', 'pa')]);
    bridge.handle('quick_adjust_auto', { faces: 0, skinLimited: false, millis: 1, ...reply });
    await autoAdjust([element('a')]);
    expect(notice()?.key).toBe(key);
  });

  it('a failed request changes nothing', async () => {
    open([frame('a', 'pa'), frame('b', 'pb')]);
    bridge.handle('quick_adjust_auto', (args: Record<string, unknown>) => {
      if (args.photoId === 'pb') throw new Error('preview could not be read: x');
      return { adjust: { exposure: 40 }, faces: 0, skinLimited: false, balanced: false, millis: 1, blank: false };
    });
    await autoAdjust([element('a'), element('b')]);
    expect(element('a').adjust ?? null).toBeNull();
    expect(notice()).toMatchObject({ kind: 'error', key: 'album.style.adjust.failed' });
  });
});

describe('Auto straighten', () => {
  it('applies a found angle and mentions the other outcomes', async () => {
    open([frame('a', 'pa', { flipH: true })]);
    bridge.handle('straighten_auto', { kind: 'found', degrees: 2.9, confidence: 0.8 });
    await autoStraighten(element('a'));
    expect(bridge.callsOf('straighten_auto')[0].args).toMatchObject({ photoId: 'pa', flipH: true, flipV: false });
    expect(element('a').straightenDeg).toBe(2.9);
    bridge.handle('straighten_auto', { kind: 'outOfRange', degrees: -17.2, confidence: 0.7 });
    await autoStraighten(element('a'));
    expect(element('a').straightenDeg).toBe(2.9);
    expect(notice()?.key).toBe('album.straighten.outOfRange');
  });
});

describe('Match Colors', () => {
  it('targets the largest photo, the earlier one on a tie, and refuses locked or single photos', () => {
    const tie = open([frame('a', 'pa'), frame('b', 'pb'), frame('c', 'pc', { widthMm: 20 })]).spreads[0];
    expect(matchPlan(tie)).toMatchObject({ target: { id: 'a' }, photos: [{ id: 'b' }, { id: 'c' }] });
    const bigger = open([frame('a', 'pa'), frame('b', 'pb', { widthMm: 101 })]).spreads[0];
    expect(matchPlan(bigger)).toMatchObject({ target: { id: 'b' } });
    expect(matchPlan(open([frame('a', 'pa'), frame('b', null)]).spreads[0])).toEqual({ refusal: 'album.match.single' });
    expect(matchPlan(open([frame('a', 'pa'), frame('b', 'pb', { locked: true })]).spreads[0])).toEqual({
      refusal: 'album.match.othersLocked',
    });
    expect(matchPlan(open([frame('a', 'pa'), frame('b', 'pb')], true).spreads[0])).toEqual({ refusal: 'album.match.locked' });
  });

  it('undo restores the matched photos but keeps one changed by hand, across repeated matches', async () => {
    open([frame('t', 'pt', { widthMm: 200 }), frame('a', 'pa', { adjust: { exposure: 5 } }), frame('b', 'pb')]);
    let step = 0;
    bridge.handle('quick_adjust_match', (args: Record<string, unknown>) => {
      step += 1;
      return (args.photos as { photoId: string }[]).map((p) => ({
        photoId: p.photoId,
        adjust: { exposure: 20 * step, contrast: 0, temperature: 10 },
        before: { stops: 0.3, neutral: 0.1 },
        after: { stops: 0, neutral: 0 },
        skinLimited: false,
        unchanged: false,
      }));
    });
    await matchSpreadColors();
    expect(notice()).toMatchObject({ key: 'album.match.done', params: { count: 2 } });
    expect(bridge.callsOf('quick_adjust_match')[0].args).toMatchObject({
      target: { photoId: 'pt' },
      photos: [{ photoId: 'pa', adjust: { exposure: 5 } }, { photoId: 'pb' }],
    });
    await matchSpreadColors();
    expect(values('a')).toEqual([40, 0, 10, 0]);
    // A hand edit after the match: that photo stays as the user left it.
    setQuickAdjustValue(['b'], 'contrast', 15);
    undoColorMatch();
    expect(values('a')).toEqual([5, 0, 0, 0]);
    expect(values('b')).toEqual([40, 15, 10, 0]);
    expect(notice()?.key).toBe('album.match.restoredAndKept');
    expect(notice()?.params).toEqual({
      restored: '1 photo is back to its settings from before the color match.',
      kept: '1 photo was changed by hand after the color match and was left as it is.',
    });
  });
});
