// Layout suggestions and the layout cycle over the real engine: the refusals of a selection,
// the reveal order, repeatable shuffles and their messages, applying and cycling as one undo
// step each, the cycle's key, wrap-around, mirrored layouts and the side scope.
import { beforeEach, describe, expect, it } from 'vitest';
import { coverCrop, gridSlotImages, type Album, type SpreadElement } from '../../../engine/album';
import type { LayoutCandidate } from '../../../engine/layout';
import { t } from '../../../i18n';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../documentStore';
import { displayTemplateName, generateAlternatives, revealOrder, seededRandom, seededShuffle } from './alternatives';
import {
  cycleKey,
  cycleLayout,
  effectiveScope,
  jumpToLayout,
  layoutSignature,
  refreshCycle,
  resetLayoutCycle,
  setLayoutScope,
  useLayoutCycle,
} from './cycle';
import {
  applyActiveCandidate,
  resetLayoutSuggestions,
  selectCandidate,
  shuffleAlternatives,
  startSession,
  useLayoutSuggestions,
  type PhotoSummary,
} from './suggestionsStore';

const doc = () => useAlbumDocument.getState();
const session = () => useLayoutSuggestions.getState().session!;
const photo = (id: string, landscape = true): PhotoSummary => ({
  id,
  fileName: `${id}.jpg`,
  widthPx: landscape ? 6000 : 4000,
  heightPx: landscape ? 4000 : 6000,
  thumbUrl: '',
  previewUrl: '',
});
const photos = (n: number) => Array.from({ length: n }, (_, i) => photo(`p${i}`, i % 3 !== 1));
const frame = (id: string, photoId: string, x: number, w = 100, extra: Partial<SpreadElement> = {}) =>
  ({
    id,
    kind: 'image',
    photoId,
    xMm: x,
    yMm: 40,
    widthMm: w,
    heightMm: 100,
    rotationDeg: 0,
    zIndex: 0,
    locked: false,
    opacity: 1,
    crop: coverCrop(6000, 4000, w, 100),
    fitMode: 'fill',
    sourceWidthPx: 6000,
    sourceHeightPx: 4000,
    slotRole: 'grid_slot',
    ...extra,
  }) as SpreadElement;

function open(elements: SpreadElement[]): Album {
  const album = doc().album;
  return setAlbum({ ...album, spreads: album.spreads.map((s, i) => ({ ...s, elements: i === 0 ? elements : [] })) });
}
const spread = () => doc().album.spreads[doc().activeSpreadIndex];
const start = (list: PhotoSummary[]) => startSession(doc().album.id, spread(), list);

beforeEach(() => {
  resetAlbumDocument();
  resetLayoutSuggestions();
  resetLayoutCycle();
  open([]);
});

describe('opening a suggestions session', () => {
  it('refuses thirteen photos with the limit notice and opens no panel', () => {
    expect(start(photos(13))).toBe(false);
    expect(useLayoutSuggestions.getState().session).toBeNull();
    expect(doc().notice).toMatchObject({ kind: 'limit', key: 'layout.notice.tooMany' });
    const text = () => t(doc().notice!.key, doc().notice!.params);
    expect(text()).toBe('A spread supports at most 12 photographs. You selected 13; nothing was removed. Deselect 1 photo and try again.');
    start(photos(14));
    expect(text()).toMatch(/You selected 14; .* Deselect 2 photos and try again\.$/);
  });

  it('refuses an empty selection with an error notice', () => {
    expect(start([])).toBe(false);
    expect(doc().notice).toMatchObject({ kind: 'error', key: 'layout.notice.noPhotos' });
  });

  it('reveals four layouts of different templates first and makes the first active', () => {
    expect(start(photos(3))).toBe(true);
    const s = session();
    expect(s.status).toBe('ready');
    expect(s.candidates.length).toBeGreaterThan(4);
    const first = s.revealedCandidateIds.map((id) => s.candidates.find((c) => c.id === id)!.templateId);
    expect(new Set(first).size).toBe(4);
    expect(s.activeCandidateId).toBe(s.revealedCandidateIds[0]);
    expect(s).toMatchObject({ seed: 1, shuffleCount: 0, statusMessage: null, spreadNumber: spread().spreadNumber });
    expect(doc().undoStack).toEqual([]);
  });

  it('opens an empty session when the engine finds nothing', () => {
    const tiny = [{ ...photo('x'), widthPx: 60000, heightPx: 100 }];
    expect(start(tiny)).toBe(true);
    expect(session()).toMatchObject({ status: 'empty', candidates: [], activeCandidateId: null });
    expect(session().errorCode).toBeTruthy();
    expect(session().statusMessage?.key).toMatch(/^layout\.error\./);
  });
});

describe('the reveal order', () => {
  const c = (id: string, templateId: string) => ({ id, templateId });
  it('puts the first layout of each template first, engine order kept in both lists', () => {
    const list = [c('1', 'A'), c('2', 'A'), c('3', 'B'), c('4', 'C'), c('5', 'B'), c('6', 'D'), c('7', 'E'), c('8', 'A'), c('9', 'E')];
    expect(revealOrder(list).map((x) => x.id)).toEqual(['1', '3', '4', '6', '7', '2', '5', '8', '9']);
  });

  it('shuffles the same way for the same seed and differently for another', () => {
    const list = Array.from({ length: 20 }, (_, i) => i);
    expect(seededShuffle(list, 7)).toEqual(seededShuffle(list, 7));
    expect(seededShuffle(list, 7)).not.toEqual(seededShuffle(list, 8));
    expect([...seededShuffle(list, 7)].sort((a, b) => a - b)).toEqual(list);
    expect(list).toEqual(Array.from({ length: 20 }, (_, i) => i));
    // The generator's first numbers for seed 1 (a known 32-bit mixer), within [0, 1).
    const next = seededRandom(1);
    expect(next()).toBeCloseTo(0.6270739405881613, 12);
    expect(next()).toBeCloseTo(0.002735721180215478, 12);
  });

  it('shows template names split into words', () => {
    expect(displayTemplateName('heroLeft_TwoStack')).toBe('hero Left Two Stack');
    expect(displayTemplateName('grid_2x2_HDRImage')).toBe('grid 2x2 HDR Image');
    expect(displayTemplateName('Classic Grid')).toBe('Classic Grid');
  });
});

describe('more suggestions', () => {
  it('repeats the same sequence in two sessions and ends with the all-shown then no-new messages', () => {
    const run = () => {
      resetLayoutSuggestions();
      start(photos(4));
      const seen: string[][] = [];
      for (let i = 0; i < 20 && session().revealedCandidateIds.length < session().candidates.length; i++) {
        shuffleAlternatives();
        seen.push(session().revealedCandidateIds.slice());
      }
      return seen;
    };
    const a = run();
    const b = run();
    expect(a).toEqual(b);
    const s = session();
    const total = s.candidates.length;
    expect(new Set(s.revealedCandidateIds).size).toBe(total);
    expect(s.statusMessage).toEqual({ key: 'layout.status.allShown', params: { total } });
    expect(s.shuffleCount).toBe(a.length);
    expect(s.seed).toBe(1 + a.length);
    const before = { ...s };
    shuffleAlternatives();
    expect(session().statusMessage).toEqual({ key: 'layout.status.noNew', params: { total } });
    expect({ ...session(), statusMessage: null }).toEqual({ ...before, statusMessage: null });
  });

  it('reveals each new batch with its first layout active; selecting a shown card does not repeat it', () => {
    start(photos(3));
    shuffleAlternatives(42);
    const s = session();
    expect(s.revealedCandidateIds.length).toBe(Math.min(8, s.candidates.length));
    expect(s.activeCandidateId).toBe(s.revealedCandidateIds[4]);
    expect(s.seed).toBe(42);
    selectCandidate(s.revealedCandidateIds[1]);
    expect(session().revealedCandidateIds).toEqual(s.revealedCandidateIds);
    expect(session().activeCandidateId).toBe(s.revealedCandidateIds[1]);
    selectCandidate('not-a-candidate');
    expect(session().activeCandidateId).toBe(s.revealedCandidateIds[1]);
  });
});

describe('applying a suggestion', () => {
  it('replaces the photo frames in one "Apply layout" step, keeps a text and closes; undo restores', () => {
    const text = {
      id: 't',
      kind: 'text',
      xMm: 10,
      yMm: 10,
      widthMm: 50,
      heightMm: 10,
      rotationDeg: 0,
      zIndex: 5,
      locked: false,
      opacity: 1,
      content: 'Hi',
      style: {},
    } as SpreadElement;
    open([frame('old', 'zz', 20), text]);
    const before = doc().album;
    start(photos(3));
    const chosen = session().candidates.find((c) => c.id === session().revealedCandidateIds[2]) as LayoutCandidate;
    selectCandidate(chosen.id);
    expect(applyActiveCandidate()).toBe(true);
    expect(useLayoutSuggestions.getState().session).toBeNull();
    const images = gridSlotImages(spread());
    expect(images.map((e) => e.photoId).sort()).toEqual(['p0', 'p1', 'p2']);
    expect(layoutSignature(images.map((e) => ({ x: e.xMm, y: e.yMm, width: e.widthMm, height: e.heightMm })))).toBe(
      layoutSignature(chosen.slots),
    );
    expect(images.every((e) => e.id.startsWith(`${chosen.id}__slot_`))).toBe(true);
    expect(spread().elements.some((e) => e.id === 't')).toBe(true);
    expect(doc().undoStack.map((e) => e.label)).toEqual(['Apply layout']);
    undo();
    expect(doc().album.spreads[0].elements).toEqual(before.spreads[0].elements);
  });

  it('applies nothing to a locked spread and keeps the session', () => {
    open([frame('a', 'a', 20)]);
    setAlbum({ ...doc().album, spreads: doc().album.spreads.map((s, i) => (i === 0 ? { ...s, locked: true } : s)) });
    start(photos(2));
    expect(applyActiveCandidate()).toBe(false);
    expect(useLayoutSuggestions.getState().session).not.toBeNull();
    expect(doc().undoStack).toEqual([]);
  });
});

describe('the layout cycle', () => {
  const three = () => [frame('a', 'a', 20), frame('b', 'b', 140), frame('c', 'c', 330, 80)];
  const frames = () => gridSlotImages(spread()).map((e) => ({ id: e.id, x: e.xMm, y: e.yMm, width: e.widthMm, height: e.heightMm }));

  it('starts a hand-made arrangement at the first layout, wraps both ways and keeps the frames’ identity', () => {
    open(three());
    refreshCycle(spread());
    expect(useLayoutCycle.getState().index).toBe(-1);
    const total = useLayoutCycle.getState().total;
    expect(total).toBeGreaterThan(2);
    const first = cycleLayout(1);
    expect(first).toMatchObject({ ok: true, index: 0, total });
    expect(
      frames()
        .map((f) => f.id)
        .sort(),
    ).toEqual(['a', 'b', 'c']);
    expect(cycleLayout(-1)).toMatchObject({ ok: true, index: total - 1 });
    expect(cycleLayout(1)).toMatchObject({ ok: true, index: 0 });
    expect(doc().undoStack.map((e) => e.label)).toEqual(['Cycle layout', 'Cycle layout', 'Cycle layout']);
    // A fresh cache recognises the applied arrangement as the same position.
    resetLayoutCycle();
    refreshCycle(spread());
    expect(useLayoutCycle.getState().index).toBe(0);
  });

  it('steps back from an unknown arrangement to the last layout, and undo takes one step back', () => {
    open(three());
    const original = frames();
    const last = cycleLayout(-1);
    expect(last.ok && last.index === last.total - 1).toBe(true);
    cycleLayout(-1);
    undo();
    undo();
    expect(frames()).toEqual(original);
  });

  it('recognises a layout mirrored across the spread', () => {
    open(three());
    const trim = spread().geometryMm.spreadTrimRectMm;
    const flip = (f: { x: number; y: number; width: number; height: number }) => ({ ...f, x: 2 * trim.xMm + trim.widthMm - f.x - f.width });
    const { candidates } = refreshCycle(spread());
    const signatures = candidates.map((c) => layoutSignature(c.slots));
    // A layout whose mirror image is not itself one of the layouts.
    const k = candidates.findIndex((c) => !signatures.includes(layoutSignature(c.slots.map(flip))));
    expect(k).toBeGreaterThanOrEqual(0);
    jumpToLayout(k);
    const flipped = spread().elements.map((e) => ({ ...e, xMm: 2 * trim.xMm + trim.widthMm - e.xMm - e.widthMm }));
    setAlbum({ ...doc().album, spreads: doc().album.spreads.map((s, i) => (i === 0 ? { ...s, elements: flipped } : s)) });
    resetLayoutCycle();
    refreshCycle(spread());
    expect(useLayoutCycle.getState().index).toBe(k);
  });

  it('gives a new key when a photo is replaced, resetting the position', () => {
    open(three());
    cycleLayout(1);
    const key = cycleKey(spread(), 'spread');
    const swapped = spread().elements.map((e) => (e.id === 'c' ? { ...e, photoId: 'd' } : e));
    setAlbum({ ...doc().album, spreads: doc().album.spreads.map((s, i) => (i === 0 ? { ...s, elements: swapped } : s)) });
    expect(cycleKey(spread(), 'spread')).not.toBe(key);
    refreshCycle(spread());
    expect(useLayoutCycle.getState().key).toBe(cycleKey(spread(), 'spread'));
  });

  it.each([
    ['a locked spread', { locked: true }, [frame('a', 'a', 20)], 'locked'],
    ['a locked frame', {}, [frame('a', 'a', 20, 100, { locked: true })], 'locked'],
    ['no photos', {}, [frame('a', '', 20)], 'too_few_photos'],
  ])('refuses %s and leaves the spread unchanged', (_, extra, elements, reason) => {
    open(elements as SpreadElement[]);
    setAlbum({ ...doc().album, spreads: doc().album.spreads.map((s, i) => (i === 0 ? { ...s, ...extra } : s)) });
    const before = spread();
    expect(cycleLayout(1)).toEqual({ ok: false, reason });
    expect(spread()).toBe(before);
    expect(jumpToLayout(99)).toMatchObject({ ok: false });
  });

  it('with the left scope rearranges only the left page’s photos', () => {
    const fold = spread().geometryMm.centerFoldXMm;
    open([
      frame('a', 'a', 20),
      frame('b', 'b', 130, 80),
      frame('c', 'c', fold + 10),
      frame('d', 'd', fold + 120, 80),
      frame('e', 'e', fold + 210, 40),
    ]);
    const right = () => frames().filter((f) => ['c', 'd', 'e'].includes(f.id));
    const before = right();
    setLayoutScope(spread().id, 'left');
    expect(effectiveScope(spread())).toBe('left');
    const result = cycleLayout(1);
    expect(result.ok).toBe(true);
    expect(right()).toEqual(before);
    expect(
      frames()
        .filter((f) => ['a', 'b'].includes(f.id))
        .every((f) => f.x + f.width <= fold + 0.01),
    ).toBe(true);
    expect(frames()).toHaveLength(5);
  });

  it('falls back to the whole spread when a photo spans the fold, and a side scope ends when the spread changes', () => {
    const fold = spread().geometryMm.centerFoldXMm;
    open([frame('a', 'a', fold - 50), frame('b', 'b', fold + 60)]);
    setLayoutScope(spread().id, 'left');
    expect(effectiveScope(spread())).toBe('spread');
    open([frame('a', 'a', 20), frame('b', 'b', fold + 60)]);
    setLayoutScope(spread().id, 'right');
    expect(effectiveScope(spread())).toBe('right');
    useAlbumDocument.setState({ activeSpreadIndex: 1 });
    useAlbumDocument.setState({ activeSpreadIndex: 0 });
    expect(effectiveScope(spread())).toBe('spread');
  });
});

describe('reusing a generation', () => {
  it('answers the same photos on the same spread from the last runs, and works again when a size, the spread or an analysis differs', () => {
    const input = photos(3).map((p) => ({ id: p.id, width: p.widthPx, height: p.heightPx }));
    const first = generateAlternatives(spread(), input);
    expect(first.ok).toBe(true);
    expect(
      generateAlternatives(
        spread(),
        input.map((p) => ({ ...p })),
      ),
      'equal inputs',
    ).toBe(first);
    const resized = generateAlternatives(
      spread(),
      input.map((p, i) => (i === 0 ? { ...p, width: 4000, height: 6000 } : p)),
    );
    expect(resized).not.toBe(first);
    expect(generateAlternatives(spread(), input, { pageScope: 'left' })).not.toBe(first);
    const analysed = input.map((p, i) => (i === 0 ? { ...p, analysis: { faces: [] } as never } : p));
    const withAnalysis = generateAlternatives(spread(), analysed);
    expect(withAnalysis).not.toBe(first);
    expect(generateAlternatives(spread(), analysed), 'the same analysis record').toBe(withAnalysis);
    expect(generateAlternatives(spread(), input), 'still among the recent runs').toBe(first);
  });
});
