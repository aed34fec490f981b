// The export window's live preview draws a spread's texts with the lines they print with, not a
// bar; the photos ask for a picture as large as their frames are shown.
import { render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../../bridge';
import type { SpreadElement } from '../../engine/album';
import { spreadFrames } from '../../components/preview/FramePreview';
import { clearShapingCache } from '../../components/text/shaping';
import { registerPhotoSource } from '../../state/album/photoSource';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from '../../state/album/documentStore';
import { ExportPreview } from './ExportPreview';

const names = {
  kind: 'text',
  id: 'names',
  xMm: 330,
  yMm: 120,
  widthMm: 240,
  heightMm: 30,
  rotationDeg: 0,
  zIndex: 2,
  locked: false,
  opacity: 1,
  content: 'Elif & Can',
  style: { fontFamilyId: 'cormorant-garamond', fontSizePt: 40, colorHex: '#2B2A28' },
} as SpreadElement;
const photo = {
  kind: 'image',
  id: 'p',
  photoId: 'ph1',
  xMm: 0,
  yMm: 0,
  widthMm: 300,
  heightMm: 200,
  rotationDeg: 0,
  zIndex: 1,
  locked: false,
  opacity: 1,
} as SpreadElement;

let fake: FakeBridge;
beforeEach(() => {
  clearShapingCache();
  resetAlbumDocument();
  fake = installFakeBridge();
  fake.handle('shape_text_cmd', {
    lines: [{ text: 'Elif & Can', xMm: 60, baselineYMm: 14, advanceWidthMm: 120, inkWidthMm: 119, rtl: false }],
    totalHeightMm: 18,
    overflow: false,
    shapingVersion: 1,
    fontFamilyId: 'cormorant-garamond',
    fontMissing: false,
  });
});
afterEach(() => fake.uninstall());

describe('the export preview', () => {
  it('draws the spread’s text as its printed lines, in its font, instead of a bar', async () => {
    const album = useAlbumDocument.getState().album;
    const spreads = album.spreads.slice();
    spreads[0] = { ...spreads[0], elements: [names] };
    setAlbum({ ...album, spreads });
    const view = render(
      <ExportPreview
        album={useAlbumDocument.getState().album}
        selection={{ jpeg: true, pdf: false, psd: false, cover: false, originals: false }}
        hasCover={false}
        layout="spread"
        cropMarks={false}
      />,
    );
    const drawing = view.getByTestId('export-preview-drawing');
    await waitFor(() => expect(drawing.querySelector('text')?.textContent).toBe('Elif & Can'));
    const line = drawing.querySelector('text')!;
    expect(line.getAttribute('style')).toContain('Cormorant');
    expect(drawing.querySelector('[data-preview-text="names"]')?.getAttribute('transform')).toBe('translate(330 120)');
    expect([...drawing.querySelectorAll('rect')].filter((r) => r.getAttribute('fill') === '#2B2A28')).toEqual([]);
  });

  it('asks for photos as large as their frames are shown, and small thumbnails keep a text bar', () => {
    const asked: number[] = [];
    const off = registerPhotoSource((_id, w) => {
      asked.push(w);
      return `album-asset://${w}`;
    });
    try {
      const [big, text] = spreadFrames([photo, names], 60, { pxPerMm: 2, texts: true });
      expect(big.photoUrl).toBe('album-asset://600');
      expect(text.textElement?.id).toBe('names');
      const [thumb, bar] = spreadFrames([photo, names]);
      expect(thumb.photoUrl).toBe('album-asset://60');
      expect(bar.textElement).toBeUndefined();
    } finally {
      off();
    }
  });
});
