// A contact sheet of every built-in template on one album's spread, as one SVG, so that a
// person can review the region lists at a glance. Each card shows the spread with its bleed,
// safe areas and fold, and the frames as the engine places them (3:2 photos for frames that
// take the photo's own proportions), numbered in slot order.
// Write it: cd ui && CONTACT_SHEET=/tmp/templates.svg npx vitest run src/engine/layout/contactSheet.test.ts
import { defaultAlbumSettings, spreadGeometryFromSettings, type AlbumSettings, type RectMm } from '../src/engine/album';
import { allTemplates, resolveRegionFrame, type LayoutTemplate } from '../src/engine/layout';

const COLUMNS = 5;
const CARD_WIDTH = 320;
const MARGIN = 16;
const LABEL = 34;
const ROLE_FILL = { hero: '#d9822b', supporting: '#4a7fb5', equal: '#5a9e6f' } as const;

const escape = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const n = (v: number) => Math.round(v * 100) / 100;

export function renderContactSheet(settings: AlbumSettings = defaultAlbumSettings, templates: readonly LayoutTemplate[] = allTemplates(), gapMm = 6): string {
  const g = spreadGeometryFromSettings(settings);
  const bleed = g.spreadBleedRectMm;
  const scale = (CARD_WIDTH - 2 * MARGIN) / bleed.widthMm;
  const cardHeight = bleed.heightMm * scale + 2 * MARGIN + LABEL;
  const rows = Math.ceil(templates.length / COLUMNS);
  const width = COLUMNS * CARD_WIDTH;
  const height = rows * cardHeight;
  const out: string[] = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" font-family="sans-serif">`,
    `<rect width="${width}" height="${height}" fill="#f4f4f2"/>`,
  ];
  templates.forEach((t, i) => {
    const ox = (i % COLUMNS) * CARD_WIDTH + MARGIN;
    const oy = Math.floor(i / COLUMNS) * cardHeight + MARGIN;
    const at = (r: RectMm) => `x="${n(ox + (r.xMm - bleed.xMm) * scale)}" y="${n(oy + (r.yMm - bleed.yMm) * scale)}" width="${n(r.widthMm * scale)}" height="${n(r.heightMm * scale)}"`;
    out.push(`<g>`);
    out.push(`<rect ${at(bleed)} fill="#e6e1da"/>`);
    out.push(`<rect ${at(g.spreadTrimRectMm)} fill="#ffffff" stroke="#999" stroke-width="0.5"/>`);
    for (const safe of [g.leftPageSafeRectMm, g.rightPageSafeRectMm]) out.push(`<rect ${at(safe)} fill="none" stroke="#bbb" stroke-width="0.5" stroke-dasharray="3 2"/>`);
    out.push(`<rect ${at(g.gutterZoneRectMm)} fill="#f0e6e6"/>`);
    const foldX = n(ox + (g.centerFoldXMm - bleed.xMm) * scale);
    out.push(`<line x1="${foldX}" y1="${oy}" x2="${foldX}" y2="${n(oy + bleed.heightMm * scale)}" stroke="#c66" stroke-width="0.6"/>`);
    t.regions.forEach((region, slot) => {
      const frame = resolveRegionFrame(region, g, gapMm, 1.5);
      out.push(`<rect ${at(frame)} fill="${ROLE_FILL[region.role]}" fill-opacity="0.8" stroke="#222" stroke-width="0.5"/>`);
      const cx = n(ox + (frame.xMm + frame.widthMm / 2 - bleed.xMm) * scale);
      const cy = n(oy + (frame.yMm + frame.heightMm / 2 - bleed.yMm) * scale + 4);
      out.push(`<text x="${cx}" y="${cy}" font-size="11" text-anchor="middle" fill="#fff">${slot}</text>`);
    });
    const ly = n(oy + bleed.heightMm * scale + 14);
    out.push(`<text x="${ox}" y="${ly}" font-size="10" fill="#222">${escape(t.id)}</text>`);
    const flags = [t.family, t.style, t.spreadStyle, t.requiresRightPage ? '' : 'one page', t.usesFullBleed ? 'bleed' : '', t.crossesGutter ? 'gutter' : ''].filter(Boolean).join(' · ');
    out.push(`<text x="${ox}" y="${n(ly + 13)}" font-size="9" fill="#666">${escape(flags)}</text>`);
    out.push(`</g>`);
  });
  out.push('</svg>');
  return out.join('\n');
}
