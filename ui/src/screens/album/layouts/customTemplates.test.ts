// Custom templates: the validation codes in their order, the stored list dropping invalid
// records, saving a 600 × 300 mm spread, applying in "auto" and "empty" modes as one undo
// step, and template files through the native commands, refused files not added.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../../bridge';
import { createAlbumLocally, defaultAlbumSettings, gridSlotImages, textElements, type SpreadElement } from '../../../engine/album';
import { resetAlbumDocument, setAlbum, undo, useAlbumDocument } from '../../../state/album/documentStore';
import {
  applyToActiveSpread,
  exportToFile,
  importFromFile,
  importJson,
  parseTemplate,
  reloadCustomTemplates,
  saveActiveSpread,
  STORAGE_KEY,
  templateJson,
  useCustomTemplates,
  type CustomTemplate,
} from './customTemplates';
import { testFrame } from '../../../test/album';

const doc = () => useAlbumDocument.getState();
const spread = () => doc().album.spreads[doc().activeSpreadIndex];
const frame = (id: string, photoId: string, x: number, slotIndex: number, extra: Partial<SpreadElement> = {}) =>
  testFrame(id, photoId, { xMm: x, yMm: 40, zIndex: slotIndex, slotRole: 'grid_slot', layoutMeta: { slotIndex }, ...extra });
const text = (id: string) =>
  ({
    id,
    kind: 'text',
    xMm: 30,
    yMm: 200,
    widthMm: 120,
    heightMm: 20,
    rotationDeg: 0,
    zIndex: 3,
    locked: false,
    opacity: 1,
    content: 'Ada & Ben',
    style: { fontSizePt: 18 },
  }) as SpreadElement;

function open(elements: Record<number, SpreadElement[]>, page = { widthMm: 300, heightMm: 300 }) {
  const album = createAlbumLocally({ ...defaultAlbumSettings, pageDimensions: page });
  setAlbum({ ...album, spreads: album.spreads.map((s, i) => ({ ...s, elements: elements[i] ?? [] })) });
}
const goTo = (i: number) => useAlbumDocument.setState({ activeSpreadIndex: i });
const record = (extra: Record<string, unknown> = {}) => ({
  format: 'folioharbor.template',
  version: 1,
  id: 'usertpl_x',
  name: 'Four',
  slots: [0, 1, 2, 3].map((i) => ({ x: i * 0.25, y: 0.1, width: 0.2, height: 0.5 })),
  texts: [],
  ...extra,
});

let fake: FakeBridge | null = null;
beforeEach(() => {
  localStorage.clear();
  reloadCustomTemplates();
  resetAlbumDocument();
});
afterEach(() => {
  fake?.uninstall?.();
  fake = null;
});

describe('validating a template', () => {
  it.each([
    ['not JSON', '{', 'invalid_json'],
    ['not ours', JSON.stringify({ format: 'other' }), 'bad_format'],
    ['an array', '[]', 'bad_format'],
    ['a newer version', JSON.stringify(record({ version: 2 })), 'unsupported_version'],
    ['a blank name', JSON.stringify(record({ name: '   ' })), 'missing_name'],
    ['no frames', JSON.stringify(record({ slots: [] })), 'invalid_slots'],
    [
      '13 frames',
      JSON.stringify(record({ slots: Array.from({ length: 13 }, () => ({ x: 0, y: 0, width: 0.1, height: 0.1 })) })),
      'invalid_slots',
    ],
    ['a frame to 1.06', JSON.stringify(record({ slots: [{ x: 0.56, y: 0, width: 0.5, height: 0.5 }] })), 'invalid_slots'],
    ['a text without style', JSON.stringify(record({ texts: [{ x: 0, y: 0, width: 0.2, height: 0.1, content: 'x' }] })), 'invalid_texts'],
  ])('refuses %s with its code', (_, input, code) => {
    expect(parseTemplate(input)).toMatchObject({ ok: false, code });
  });

  it('accepts a frame reaching 1.05, trims and cuts the name, and makes the preview again', () => {
    const r = parseTemplate(
      JSON.stringify(
        record({
          name: `  ${'n'.repeat(100)}  `,
          slots: [{ x: 0.55, y: -0.05, width: 0.5, height: 1.1, extra: 1 }],
          previewSvg: '<svg/>',
          spreadAspect: -1,
        }),
      ),
    );
    expect(r.ok).toBe(true);
    const t = (r as { value: CustomTemplate }).value;
    expect(t.name).toBe('n'.repeat(80));
    expect(t.slots).toEqual([{ x: 0.55, y: -0.05, width: 0.5, height: 1.1 }]);
    expect(t.spreadAspect).toBe(2);
    expect(t.previewSvg).toContain('width="120" height="60"');
  });

  it('keeps only the valid stored records; the next save writes the valid one and the new one', () => {
    localStorage.setItem(STORAGE_KEY, JSON.stringify([record(), record({ version: 9 })]));
    reloadCustomTemplates();
    expect(useCustomTemplates.getState().templates.map((t) => t.name)).toEqual(['Four']);
    open({ 0: [frame('a', 'a', 20, 0)] });
    saveActiveSpread('Mine', '');
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!).map((t: CustomTemplate) => t.name)).toEqual(['Four', 'Mine']);
    localStorage.setItem(STORAGE_KEY, '{"not":"a list"}');
    reloadCustomTemplates();
    expect(useCustomTemplates.getState().templates).toEqual([]);
  });
});

describe('saving and applying', () => {
  it('saves a 600 × 300 mm spread with aspect 2, a 120 × 60 preview, frames in slot order and its text', () => {
    open({ 0: [frame('b', 'b', 160, 1), frame('a', 'a', 20, 0), text('t')] });
    const saved = saveActiveSpread('  Pair  ', ' Wedding ');
    expect(saved.ok).toBe(true);
    const t = (saved as { value: CustomTemplate }).value;
    const trim = spread().geometryMm.spreadTrimRectMm;
    expect(trim.widthMm / trim.heightMm).toBe(2);
    expect(t).toMatchObject({ name: 'Pair', category: 'Wedding', spreadAspect: 2 });
    expect(t.id).toMatch(/^usertpl_/);
    expect(t.slots[0].x).toBeCloseTo((20 - trim.xMm) / trim.widthMm, 6);
    expect(t.texts).toEqual([expect.objectContaining({ content: 'Ada & Ben', style: expect.objectContaining({ fontSizePt: 18 }) })]);
    expect(t.previewSvg).toMatch(/^<svg [^>]*width="120" height="60"/);
    expect(t.previewSvg.match(/fill="#8E8A82"/g)).toHaveLength(2);
    const json = templateJson(t);
    expect(Object.keys(JSON.parse(json))).toEqual([
      'format',
      'version',
      'id',
      'name',
      'category',
      'createdAtIso',
      'spreadAspect',
      'slots',
      'texts',
      'previewSvg',
    ]);
    expect(json.endsWith('}\n') && json.includes('\n  "version": 1,')).toBe(true);
  });

  it.each([
    ['no name', '  ', {}, 'missing_name'],
    ['no photo frame', 'X', { 0: [text('t')] }, 'no_photos'],
  ])('refuses to save with %s', (_, name, elements, code) => {
    open(elements);
    expect(saveActiveSpread(name, '')).toMatchObject({ ok: false, code });
    expect(useCustomTemplates.getState().templates).toEqual([]);
  });

  it('fills three of four frames in slot order, leaves the fourth empty, adds the texts; one undo step', () => {
    open({ 1: [frame('c', 'c', 250, 2), frame('a', 'a', 20, 0), frame('b', 'b', 130, 1), text('own')] });
    const t = (
      importJson(
        JSON.stringify(record({ texts: [{ x: 0.1, y: 0.8, width: 0.3, height: 0.1, content: 'Title', style: { fontSizePt: 30 } }] })),
      ) as { value: CustomTemplate }
    ).value;
    goTo(1);
    const before = spread().elements;
    expect(applyToActiveSpread(t.id, 'auto')).toEqual({ ok: true, value: undefined });
    const trim = spread().geometryMm.spreadTrimRectMm;
    const images = gridSlotImages(spread()).sort((x, y) => x.xMm - y.xMm);
    expect(images.map((e) => e.photoId ?? null)).toEqual(['a', 'b', 'c', null]);
    expect(images.map((e) => e.id).slice(0, 3)).toEqual(['a', 'b', 'c']);
    expect(images[3].id).toMatch(/^frame_tpl3_/);
    expect(images[1].xMm).toBeCloseTo(trim.xMm + 0.25 * trim.widthMm, 3);
    expect(images[1].widthMm / images[1].heightMm).toBeCloseTo((0.2 * trim.widthMm) / (0.5 * trim.heightMm), 3);
    const texts = textElements(spread());
    expect(texts.map((x) => x.content)).toEqual(['Ada & Ben', 'Title']);
    expect(texts[1].zIndex).toBeGreaterThanOrEqual(10);
    expect(doc().undoStack.map((e) => e.label)).toEqual(['Apply custom template']);
    undo();
    expect(spread().elements).toEqual(before);
  });

  it('refuses five photos for four frames and a locked spread, and places empty frames on request', () => {
    const t = (importJson(JSON.stringify(record())) as { value: CustomTemplate }).value;
    open({ 0: [0, 1, 2, 3, 4].map((i) => frame(`f${i}`, `p${i}`, 10 + i * 50, i)) });
    const before = spread();
    expect(applyToActiveSpread(t.id, 'auto')).toMatchObject({ ok: false, code: 'photo_count_mismatch' });
    expect(spread()).toBe(before);
    setAlbum({ ...doc().album, spreads: doc().album.spreads.map((s, i) => (i === 0 ? { ...s, locked: true } : s)) });
    expect(applyToActiveSpread(t.id, 'auto')).toMatchObject({ ok: false, code: 'locked' });
    expect(applyToActiveSpread('gone', 'auto')).toMatchObject({ ok: false, code: 'not_found' });
    open({ 0: [frame('a', 'a', 20, 0)] });
    expect(applyToActiveSpread(t.id, 'empty').ok).toBe(true);
    expect(gridSlotImages(spread()).map((e) => e.photoId ?? null)).toEqual([null, null, null, null]);
  });
});

describe('template files', () => {
  it('imports the same file twice as two templates with different ids', () => {
    const text = JSON.stringify(record());
    const a = importJson(text);
    const b = importJson(text);
    expect(a.ok && b.ok && a.value.id !== b.value.id && a.value.id !== 'usertpl_x').toBe(true);
    expect(useCustomTemplates.getState().templates).toHaveLength(2);
  });

  it('writes the record through the save dialog and reads it back through the open dialog', async () => {
    open({ 0: [frame('a', 'a', 20, 0)] });
    const t = (saveActiveSpread('Solo', '') as { value: CustomTemplate }).value;
    const files = new Map<string, string>();
    fake = installFakeBridge()
      .handle('plugin:dialog|save', (args: { options: { defaultPath?: string } }) => `/tmp/${args.options.defaultPath}`)
      .handle('save_album_template', (args: { path: string; contents: string }) => {
        files.set(args.path, args.contents);
        return null;
      })
      .handle('plugin:dialog|open', '/tmp/Solo.albumtemplate')
      .handle('read_album_template', (args: { path: string }) => files.get(args.path));
    expect(await exportToFile(t.id)).toEqual({ ok: true, value: '/tmp/Solo.albumtemplate' });
    expect(files.get('/tmp/Solo.albumtemplate')).toBe(templateJson(t));
    const back = await importFromFile();
    expect(back.ok && back.value.slots).toEqual(t.slots);
    expect(useCustomTemplates.getState().templates).toHaveLength(2);
  });

  it('adds nothing when the native side refuses the file or the dialog is cancelled', async () => {
    fake = installFakeBridge()
      .handle('plugin:dialog|open', '/tmp/big.albumtemplate')
      .fail('read_album_template', 'TEMPLATE_TOO_LARGE: template exceeds 2 MB');
    expect(await importFromFile()).toEqual({ ok: false, code: 'native', detail: 'TEMPLATE_TOO_LARGE: template exceeds 2 MB' });
    fake.handle('plugin:dialog|open', null);
    expect(await importFromFile()).toMatchObject({ ok: false, code: 'cancelled' });
    expect(useCustomTemplates.getState().templates).toEqual([]);
  });
});
