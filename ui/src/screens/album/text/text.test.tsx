// The shaping client and the font lists: one native call per distinct request with the colour
// left out of the key, shared calls in flight, error codes split at the first colon, the
// plain-browser refusal; the font picker's groups, search and recent list.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge, type FontInfo } from '../../../bridge';
import { BUILT_IN_FONTS, carriedFileUrl, cssFamily, registerCarriedFaces } from '../../../components/text/fonts';
import manifest from '../../../../../resources/fonts/fonts.json';
import { fontGroups, readRecentFonts, rememberRecentFont, RECENT_FONTS_KEY } from './FontPicker';
import { clearShapingCache, scaledPreview, shapeText, shapingKey, type ShapingRequest } from '../../../components/text/shaping';

const request = (extra: Partial<ShapingRequest> = {}, style: Record<string, unknown> = {}): ShapingRequest => ({
  content: 'Ana & Luis',
  style: { fontFamilyId: 'inter', fontSizePt: 24, lineHeight: 1.25, letterSpacingEm: 0, align: 'center', colorHex: '#111111', ...style },
  boxWidthMm: 100,
  boxHeightMm: 30,
  language: 'en',
  ...extra,
});
const shaped = {
  lines: [{ text: 'Ana & Luis', xMm: 10, baselineYMm: 8, advanceWidthMm: 80, inkWidthMm: 79, rtl: false }],
  totalHeightMm: 10,
  overflow: false,
  shapingVersion: 1,
  fontFamilyId: 'inter',
  fontMissing: false,
};

let fake: FakeBridge;
beforeEach(() => {
  clearShapingCache();
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

describe('the carried faces', () => {
  it('bundle a page asset for every face of the font list', () => {
    const files = (manifest as { fonts: { weights: { file: string }[] }[] }).fonts.flatMap((f) => f.weights.map((w) => w.file));
    expect(files.length).toBeGreaterThan(0);
    expect(files.filter((file) => !carriedFileUrl(file))).toEqual([]);
  });
});

describe('the shaping client', () => {
  it('asks once for requests that differ only in colour, and shares a call in flight', async () => {
    fake.handle('shape_text_cmd', shaped);
    const [a, b] = await Promise.all([shapeText(request()), shapeText(request())]);
    expect(a).toEqual(shaped);
    expect(b).toBe(a);
    await shapeText(request({}, { colorHex: '#FF0000' }));
    expect(fake.callsOf('shape_text_cmd')).toHaveLength(1);
    expect(shapingKey(request())).toBe(shapingKey(request({}, { colorHex: '#ABCDEF' })));
    await shapeText(request({ boxWidthMm: 90 }));
    expect(fake.callsOf('shape_text_cmd')).toHaveLength(2);
  });

  it.each([
    ['invalid_box: box width must be positive', 'invalid_box'],
    ['no colon here', 'text_shaping_failed'],
    [': leading colon', 'text_shaping_failed'],
  ])('turns the reply %j into the code %j, keeping the whole text, and does not cache it', async (reply, code) => {
    fake.fail('shape_text_cmd', reply);
    await expect(shapeText(request())).rejects.toMatchObject({ code, message: reply });
    fake.handle('shape_text_cmd', shaped);
    await expect(shapeText(request())).resolves.toEqual(shaped);
  });

  it('refuses outside the desktop shell', async () => {
    fake.uninstall();
    await expect(shapeText(request())).rejects.toMatchObject({
      code: 'desktop_runtime_required',
      message: 'Text shaping requires the Corvane desktop runtime.',
    });
  });

  it('scales the previous lines for a request that is only a uniform scale of it', () => {
    const before = { request: request(), shaped };
    const doubled = request({ boxWidthMm: 200, boxHeightMm: 60 }, { fontSizePt: 48 });
    expect(scaledPreview(before, doubled)?.lines[0]).toMatchObject({ xMm: 20, baselineYMm: 16, advanceWidthMm: 160 });
    expect(scaledPreview(before, request({ boxWidthMm: 150, boxHeightMm: 60 }, { fontSizePt: 48 }))).toBeNull();
    expect(scaledPreview(before, request({ content: 'x', boxWidthMm: 200, boxHeightMm: 60 }, { fontSizePt: 48 }))).toBeNull();
  });
});

describe('fonts', () => {
  it('carries the thirteen families and names system fonts with Inter behind them', () => {
    expect(BUILT_IN_FONTS).toHaveLength(13);
    expect(cssFamily('cormorant-garamond')).toBe("'Album Cormorant Garamond'");
    expect(cssFamily("system:O'Hara Sans")).toBe("'system:O\\'Hara Sans', 'Album Inter'");
  });

  it("adds the carried faces under names the interface's own font does not use", () => {
    // The interface's texts are set in the first family of its --font; a blocking face of that
    // name would hide every text of the page until it loaded.
    const css = readFileSync(join(__dirname, '..', '..', '..', 'app', 'app.css'), 'utf8');
    const uiFamily = /--font:\s*'([^']+)'/.exec(css)?.[1];
    expect(uiFamily).toBe('Inter');
    const added: { family: string; display: string | undefined }[] = [];
    class RecordedFace {
      constructor(
        readonly family: string,
        _source: string,
        readonly descriptors: FontFaceDescriptors = {},
      ) {}
      load() {
        return Promise.resolve(this);
      }
    }
    vi.stubGlobal('FontFace', RecordedFace);
    try {
      const doc = { fonts: { add: (f: RecordedFace) => added.push({ family: f.family, display: f.descriptors.display }) } };
      registerCarriedFaces(doc as unknown as Document);
    } finally {
      vi.unstubAllGlobals();
    }
    expect(added).toHaveLength(manifest.fonts.reduce((n, f) => n + f.weights.length, 0));
    expect(added.filter((f) => f.family === uiFamily)).toEqual([]);
    expect(added.find((f) => f.family === 'Album Inter')).toBeTruthy();
  });

  it('groups by kind with Recent first, and searches names without the Recent group', () => {
    const system: FontInfo = {
      id: 'system:Garamond Premier',
      displayName: 'Garamond Premier',
      family: 'Garamond Premier',
      category: 'system',
      weights: [400],
      licenseSpdx: '',
      fsTypeEmbeddingOk: true,
      cyrillic: false,
    };
    const fonts = [...BUILT_IN_FONTS, system];
    const all = fontGroups(fonts, ['caveat', 'gone'], '');
    expect(all.map((g) => g.group)).toEqual(['recent', 'serif', 'sans', 'display', 'script', 'system']);
    expect(all[0].fonts.map((f) => f.id)).toEqual(['caveat']);
    const found = fontGroups(fonts, ['caveat'], '  GARAMOND ');
    expect(found.map((g) => g.group)).toEqual(['serif', 'system']);
    expect(found[1].fonts.map((f) => f.id)).toEqual(['system:Garamond Premier']);
    expect(found[0].fonts.map((f) => f.id).sort()).toEqual(['cormorant-garamond', 'eb-garamond']);
    expect(fontGroups(fonts, [], 'zzz')).toEqual([]);
  });

  it('keeps at most five recent fonts, the chosen one first and never twice', () => {
    localStorage.setItem(RECENT_FONTS_KEY, 'not json');
    expect(readRecentFonts()).toEqual([]);
    for (const id of ['a', 'b', 'c', 'd', 'e', 'f']) rememberRecentFont(id);
    expect(readRecentFonts()).toEqual(['f', 'e', 'd', 'c', 'b']);
    rememberRecentFont('d');
    expect(readRecentFonts()).toEqual(['d', 'f', 'e', 'c', 'b']);
  });
});
