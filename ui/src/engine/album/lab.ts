// The lab selection and output sharpening in force for an album.
import type { Album, LabSelection, OutputSharpening, SharpenMedium, SharpenStrength } from './types';
import { isRecord } from './types';

const LEGACY_PROFILES: Record<string, { productId: string; sizeId: string }> = {
  'folioharbor-30x30-pdf': { productId: 'layflat-30x30-pdf', sizeId: '30x30' },
  'folioharbor-12x12-pdf': { productId: 'layflat-12x12-pdf', sizeId: '12x12' },
  'folioharbor-30x30-jpeg': { productId: 'layflat-30x30-jpeg', sizeId: '30x30' },
};

export function labSelectionFromProfileId(profileId: string): LabSelection {
  const legacy = LEGACY_PROFILES[profileId];
  if (legacy) {
    return {
      catalogId: 'folioharbor-generic',
      catalogVersion: 1,
      labId: 'folioharbor',
      productId: legacy.productId,
      sizeId: legacy.sizeId,
      paperId: 'srgb-standard',
      coverOptionId: 'hardcover-wrap',
    };
  }
  return {
    catalogId: 'custom',
    catalogVersion: 1,
    labId: profileId,
    productId: profileId,
    sizeId: 'default',
    paperId: 'standard',
    coverOptionId: 'default',
  };
}

export function profileIdFromLabSelection(selection: LabSelection): string | null {
  if (selection.catalogId === 'custom') return selection.productId;
  if (selection.catalogId === 'folioharbor-generic' && selection.paperId === 'srgb-standard') {
    const found = Object.entries(LEGACY_PROFILES).find(([, p]) => p.productId === selection.productId);
    return found ? found[0] : null;
  }
  return null;
}

export function effectiveLabSelection(album: Album): LabSelection | null {
  const stored = album.settings.print?.labSelection;
  if (stored) return stored;
  return album.labProfileId ? labSelectionFromProfileId(album.labProfileId) : null;
}

const MEDIA: readonly SharpenMedium[] = ['off', 'screen', 'matte', 'glossy'];
const STRENGTHS: readonly SharpenStrength[] = ['low', 'standard', 'high'];
export const DEFAULT_SHARPENING: OutputSharpening = { medium: 'off', strength: 'standard' };

export function normalizeSharpening(value: unknown): OutputSharpening | null {
  if (!isRecord(value) || !MEDIA.includes(value.medium as SharpenMedium)) return null;
  const strength = STRENGTHS.includes(value.strength as SharpenStrength) ? (value.strength as SharpenStrength) : 'standard';
  return { medium: value.medium as SharpenMedium, strength };
}

export type SharpeningSource = 'album' | 'paper' | 'default';

export function effectiveSharpening(
  album: Album | null,
  product: { paperSharpening?: unknown } | null,
): { sharpening: OutputSharpening; source: SharpeningSource } {
  const own = album ? normalizeSharpening(album.settings.print?.outputSharpening) : null;
  if (own) return { sharpening: own, source: 'album' };
  const paper = product ? normalizeSharpening(product.paperSharpening) : null;
  if (paper) return { sharpening: paper, source: 'paper' };
  return { sharpening: DEFAULT_SHARPENING, source: 'default' };
}
