// The photo's histogram after its Quick Adjust values: the tone sample's pixels through the
// same tone tables the renderer uses, luma filled and the three channels as lines, with
// marks when the shadows or highlights clip.
import { useEffect, useMemo, useRef, useState } from 'react';
import { adjustTables, CLIPPED_SHARE, histogramOf, normalizeAdjust, type ImageAdjust } from '../../../engine/album';
import { useT } from '../../../i18n';
import { histogramSample } from '../../../state/analysis/quickAdjust';

const WIDTH = 256;
const HEIGHT = 56;

function decode(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function PhotoHistogram({ photoId, adjust }: { photoId: string; adjust: ImageAdjust | undefined }) {
  const t = useT();
  const [held, setHeld] = useState<{ photoId: string; pixels: Uint8Array } | null>(null);
  const pixels = held?.photoId === photoId ? held.pixels : null;
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let live = true;
    histogramSample(photoId)
      .then((sample) => live && setHeld({ photoId, pixels: decode(sample.rgb) }))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [photoId]);
  const key = JSON.stringify(normalizeAdjust(adjust));
  const histogram = useMemo(() => (pixels ? histogramOf(pixels, adjustTables(normalizeAdjust(adjust))) : null), [pixels, key]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context || !histogram) return;
    context.clearRect(0, 0, WIDTH, HEIGHT);
    let peak = 1;
    for (const bins of [histogram.red, histogram.green, histogram.blue, histogram.luma])
      for (let i = 1; i < 255; i += 1) peak = Math.max(peak, bins[i]);
    const height = (n: number) => Math.min(HEIGHT, (n / peak) * HEIGHT);
    context.fillStyle = 'rgba(200, 200, 200, 0.55)';
    for (let i = 0; i < 256; i += 1) {
      const h = height(histogram.luma[i]);
      context.fillRect(i, HEIGHT - h, 1, h);
    }
    const line = (bins: Uint32Array, colour: string) => {
      context.strokeStyle = colour;
      context.beginPath();
      for (let i = 0; i < 256; i += 1) {
        const y = HEIGHT - height(bins[i]);
        if (i === 0) context.moveTo(i + 0.5, y);
        else context.lineTo(i + 0.5, y);
      }
      context.stroke();
    };
    line(histogram.red, 'rgba(230, 80, 80, 0.9)');
    line(histogram.green, 'rgba(80, 200, 110, 0.9)');
    line(histogram.blue, 'rgba(90, 140, 240, 0.9)');
  }, [histogram]);
  const label = t('album.histogram.label');
  return (
    <figure className="inspector-histogram" data-testid="inspector-histogram" aria-label={label}>
      <canvas ref={canvas} width={WIDTH} height={HEIGHT} role="img" aria-label={label} />
      <figcaption className="inspector-hint">
        {label}
        {histogram && histogram.shadowShare > CLIPPED_SHARE && (
          <span className="inspector-badge" data-testid="histogram-shadows-clipped">
            {' '}
            {t('album.histogram.shadows')}
          </span>
        )}
        {histogram && histogram.highlightShare > CLIPPED_SHARE && (
          <span className="inspector-badge" data-testid="histogram-highlights-clipped">
            {' '}
            {t('album.histogram.highlights')}
          </span>
        )}
      </figcaption>
    </figure>
  );
}
