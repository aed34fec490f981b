import { writeFileSync } from 'node:fs';
import { expect, it } from 'vitest';
import { renderContactSheet } from '../../../tools/contactSheet';
import { allTemplates } from './index';

it('renders a card for every template, with finite coordinates', () => {
  const svg = renderContactSheet();
  for (const t of allTemplates()) expect(svg).toContain(`>${t.id}<`);
  const frames = svg.match(/fill-opacity="0.8"/g) ?? [];
  expect(frames).toHaveLength(allTemplates().reduce((sum, t) => sum + t.photoCount, 0));
  expect(svg).not.toMatch(/NaN|Infinity/);
  const out = process.env.CONTACT_SHEET;
  if (out) writeFileSync(out, svg);
});
