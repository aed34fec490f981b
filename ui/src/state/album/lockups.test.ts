// Typographic templates: sizes scaled from the 300 mm page (never below 6 pt), boxes on the
// freer page's safe area, one grouped step with the album's own names, and the refusals.
import { beforeEach, describe, expect, it } from 'vitest';
import { coverCrop, LOCKUPS, lockupById, placeLockup, type Album, type SpreadElement } from '../../engine/album';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from './documentStore';
import { textSelection, useTextSelection } from './selection';
import { insertLockup } from './textOperations';

const state = () => useAlbumDocument.getState();
const page = (side: number) => ({ pageSizeMm: { widthMm: side, heightMm: side } });
const safe = { xMm: 0, yMm: 0, widthMm: 100, heightMm: 200 };

beforeEach(() => {
  resetAlbumDocument();
  textSelection.reset();
});

describe('lock-ups', () => {
  it('lists twelve templates in menu order', () => {
    expect(LOCKUPS.map((l) => l.id)).toHaveLength(12);
    expect(LOCKUPS[0].id).toBe('lockup_couple_classic');
  });

  it.each([
    [300, [40, 9]],
    [150, [20, 6]],
  ])('sizes "Couple’s names and date" on a %d mm page as %j pt', (side, sizes) => {
    const placed = placeLockup(lockupById('lockup_couple_classic')!, safe, page(side));
    expect(placed.map((p) => p.style.fontSizePt)).toEqual(sizes);
    expect(placed[0].box).toEqual({ xMm: 8, yMm: 80, widthMm: 84, heightMm: 24 });
    expect(placed[0].style).toMatchObject({
      fontFamilyId: 'cormorant-garamond',
      colorHex: '#2B2A28',
      align: 'center',
      lineHeight: 1.15,
      letterSpacingEm: 0.02,
    });
  });

  it('never goes below 6 pt: the 8, 9 and 10 pt lines of a 150 mm page all become 6 pt', () => {
    const sizes = LOCKUPS.flatMap((l) => placeLockup(l, safe, page(150)).map((p, i) => [l.lines[i].style.fontSizePt, p.style.fontSizePt]));
    for (const [given, placed] of sizes) if ((given as number) <= 10) expect(placed).toBe(6);
    expect(sizes).toContainEqual([40, 20]);
  });

  it('inserts one group bound to the album names on the freer page, selected, as one step', () => {
    const album = state().album;
    const spreads = album.spreads.slice();
    const cover = {
      id: 'p',
      kind: 'image',
      photoId: 'x',
      xMm: -3,
      yMm: -3,
      widthMm: 306,
      heightMm: 306,
      rotationDeg: 0,
      zIndex: 0,
      locked: false,
      opacity: 1,
      crop: coverCrop(6000, 4000, 306, 306),
      fitMode: 'fill',
      sourceWidthPx: 6000,
      sourceHeightPx: 4000,
    } as SpreadElement;
    spreads[0] = { ...spreads[0], elements: [cover] };
    setAlbum({ ...album, spreads, info: { names: 'Ada & Ben', dateIso: '', place: '' } } as Album);
    const result = insertLockup('lockup_couple_classic');
    expect(result.ok).toBe(true);
    const texts = state().album.spreads[0].elements.filter((e) => e.kind === 'text');
    expect(texts.map((e) => e.content)).toEqual(['Ada & Ben', '14 · 06 · 2026']);
    expect(texts.map((e) => e.infoRole)).toEqual(['names', 'date']);
    expect(new Set(texts.map((e) => e.groupId)).size).toBe(1);
    expect(texts.map((e) => e.zIndex)).toEqual([10, 11]);
    expect(texts.every((e) => e.xMm >= 300)).toBe(true);
    expect(texts[0].id.startsWith('text_lockup_couple_classic_0_')).toBe(true);
    expect(useTextSelection.getState().selectedTextId).toBe(texts[0].id);
    expect(state().undoStack.map((e) => e.label)).toEqual(['Insert text lockup']);
  });

  it('refuses a locked spread and an unknown template', () => {
    const album = state().album;
    const spreads = album.spreads.slice();
    spreads[0] = { ...spreads[0], locked: true };
    setAlbum({ ...album, spreads });
    expect(insertLockup('lockup_quote')).toEqual({ ok: false, error: 'The spread is locked.' });
    expect(insertLockup('lockup_nothing')).toEqual({ ok: false, error: 'The spread is locked.' });
    spreads[0] = { ...spreads[0], locked: false };
    setAlbum({ ...album, spreads });
    expect(insertLockup('lockup_nothing')).toEqual({ ok: false, error: 'Unknown lockup lockup_nothing.' });
  });
});
