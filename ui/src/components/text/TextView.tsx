// A text element on the canvas, drawn from the native layout's shaped lines in the same faces
// the export uses: each line at its x and baseline, stretched to its native advance width,
// italic as a 14-degree slant, underline by the native rules; badges for overflow and for
// characters the font lacks. Empty and failed texts show placeholders. The same lines also
// draw a text inside the small previews whose drawing is in millimetres (PreviewText).
import { useEffect, type CSSProperties } from 'react';
import type { ShapedTextMm } from '../../bridge';
import type { TextElement } from '../../engine/album';
import { useT } from '../../i18n';
import { cssFamily, loadSystemFace, typesettingLanguage } from './fonts';
import { useShapedText, type ShapingRequest } from './shaping';

const PT_MM = 25.4 / 72;

export function shapingRequestOf(text: TextElement): ShapingRequest {
  return { content: text.content, style: text.style as Record<string, unknown>, boxWidthMm: text.widthMm, boxHeightMm: text.heightMm };
}

function Lines({
  shaped,
  style,
  scale,
  widthPx,
  heightPx,
}: {
  shaped: ShapedTextMm;
  style: TextElement['style'];
  scale: number;
  widthPx: number;
  heightPx: number;
}) {
  const sizePx = ((style.fontSizePt as number) ?? 24) * PT_MM * scale;
  const colour = (style.colorHex as string) ?? '#1F2937';
  const family = cssFamily(shaped.fontFamilyId || (style.fontFamilyId as string));
  const weight = (style.weight as number) ?? 400;
  const overflowHeight = Math.max(heightPx, shaped.totalHeightMm * scale);
  return (
    <svg className="album-text__svg" width={widthPx} height={overflowHeight} style={{ overflow: 'visible' }} aria-hidden="true">
      {shaped.lines.map((line, i) => {
        if (!line.text) return null;
        const x = line.xMm * scale;
        const y = line.baselineYMm * scale;
        const stretch = line.advanceWidthMm > 0 ? { textLength: line.advanceWidthMm * scale, lengthAdjust: 'spacing' as const } : {};
        const ink = (line.inkWidthMm || line.advanceWidthMm) * scale;
        const thickness = 0.08 * sizePx;
        return (
          <g key={i} transform={style.italic ? `translate(${x} ${y}) skewX(-14) translate(${-x} ${-y})` : undefined}>
            <text
              x={x}
              y={y}
              {...stretch}
              fill={colour}
              direction={line.rtl ? 'rtl' : 'ltr'}
              style={
                {
                  fontFamily: family,
                  fontSize: sizePx,
                  fontWeight: weight,
                  letterSpacing: `${(style.letterSpacingEm as number) ?? 0}em`,
                  whiteSpace: 'pre',
                  fontSynthesis: 'none',
                } as CSSProperties
              }
            >
              {line.text}
            </text>
            {style.underline === true && <rect x={x} y={y + 2 * PT_MM * scale} width={ink} height={thickness} fill={colour} />}
          </g>
        );
      })}
    </svg>
  );
}

function useSystemFaces(text: TextElement): void {
  const family = String(text.style.fontFamilyId ?? 'inter');
  const weight = (text.style.weight as number) ?? 400;
  useEffect(() => {
    if (!family.startsWith('system:')) return;
    void loadSystemFace(family, false).catch(() => undefined);
    if (weight >= 600) void loadSystemFace(family, true).catch(() => undefined);
  }, [family, weight]);
}

/**
 * A text inside an SVG drawing in millimetres (a spread's preview): the printed lines at the
 * element's place, rotation and opacity. Nothing shows until the lines are shaped.
 */
export function PreviewText({ text }: { text: TextElement }) {
  const { shaped } = useShapedText(text.content ? shapingRequestOf(text) : null);
  useSystemFaces(text);
  if (!shaped) return null;
  const cx = text.xMm + text.widthMm / 2;
  const cy = text.yMm + text.heightMm / 2;
  const turn = text.rotationDeg ? ` rotate(${text.rotationDeg} ${cx} ${cy})` : '';
  return (
    <g transform={`${turn} translate(${text.xMm} ${text.yMm})`.trim()} opacity={text.opacity ?? 1} data-preview-text={text.id}>
      <Lines shaped={shaped} style={text.style} scale={1} widthPx={text.widthMm} heightPx={text.heightMm} />
    </g>
  );
}

export function TextView({ text, scale, hidden, badges = true }: { text: TextElement; scale: number; hidden?: boolean; badges?: boolean }) {
  const t = useT();
  const request = text.content ? shapingRequestOf(text) : null;
  const { shaped, error } = useShapedText(request);
  useSystemFaces(text);
  if (hidden) return null;
  const widthPx = text.widthMm * scale;
  const heightPx = text.heightMm * scale;
  if (!text.content) return <div className="album-text__placeholder">{t('text.empty')}</div>;
  if (error && !shaped)
    return (
      <div className="album-text__placeholder album-text__placeholder--error" data-shaping-error={error.code}>
        {t('text.error.shape')}
      </div>
    );
  if (!shaped) return null;
  const glyphs = [...(shaped.substitutedChars ?? []), ...(shaped.missingChars ?? [])];
  const showGlyphs = badges && glyphs.length > 0;
  const sizePx = ((text.style.fontSizePt as number) ?? 24) * PT_MM * scale;
  const rise = Math.max(0, 1.1 * sizePx - (shaped.lines[0]?.baselineYMm ?? 0) * scale);
  const topPx = text.yMm * scale;
  const above = shaped.overflow && showGlyphs && topPx - rise >= 24;
  const badgeTop = above ? -(rise + 4) : Math.max(heightPx, shaped.totalHeightMm * scale) + 4;
  return (
    <div className="album-text" lang={typesettingLanguage()} data-overflow={shaped.overflow ? 'true' : undefined}>
      <Lines shaped={shaped} style={text.style} scale={scale} widthPx={widthPx} heightPx={heightPx} />
      {shaped.overflow && (
        <span
          className="album-text__badge album-text__badge--overflow"
          style={
            above ? { bottom: rise + 4 + heightPx, right: 0 } : { top: shaped.overflow && showGlyphs ? badgeTop : heightPx + 4, right: 0 }
          }
        >
          {t('text.overflow')}
        </span>
      )}
      {showGlyphs && (
        <span
          className="album-text__badge album-text__badge--glyphs"
          style={above ? { bottom: rise + 4 + heightPx, left: 0 } : { top: shaped.overflow ? badgeTop : heightPx + 4, left: 0 }}
        >
          {t('text.missingGlyphBadge', { chars: glyphs.join(' ') })}
        </span>
      )}
    </div>
  );
}
