// The soft proof of the open album: its switches, the last proof picture and the last failure,
// how a proof request and its key are built from the album and the output colour settings,
// and the runner that renders the newest request (an older one is dropped and cancelled).
import { create } from 'zustand';
import { invoke, isInShell, type IccProfileInfo, type JsonObject, type ProofResult } from '../../bridge';
import { effectiveSharpening, type Album, type OutputSharpening } from '../../engine/album';
import { useAlbumDocument, type SurfaceKind } from '../album/documentStore';

export type ProfileRef = { kind: 'built_in'; id: 'srgb' | 'adobe_rgb' | 'display_p3' } | { kind: 'catalog' | 'user'; sha256: string };
export type RenderIntent = 'perceptual' | 'relative_colorimetric';

export interface OutputColorSpec {
  profile: ProfileRef;
  intent: RenderIntent;
  blackPointCompensation: boolean;
  handling: 'convert_embed' | 'convert_no_embed' | 'embed_working';
}

export interface ProofBadge {
  paperName: string;
  intent: RenderIntent;
  blackPointCompensation: boolean;
}

/** What the proof needs from the resolved lab selection; null when there is none. */
export interface ResolvedPaper {
  color: OutputColorSpec;
  paperName: string;
  paperSharpening?: unknown;
}

export interface SoftProofState {
  enabled: boolean;
  gamutWarning: boolean;
  paperWhite: boolean;
  inkBlack: boolean;
  profileOverride: OutputColorSpec | null;
  result: ProofResult | null;
  resultKey: string | null;
  badge: ProofBadge | null;
  errorCode: string | null;
}

const initial = (): SoftProofState => ({
  enabled: false,
  gamutWarning: false,
  paperWhite: false,
  inkBlack: false,
  profileOverride: null,
  result: null,
  resultKey: null,
  badge: null,
  errorCode: null,
});

export const useSoftProof = create<SoftProofState>(() => initial());
const set = (patch: Partial<SoftProofState>) => useSoftProof.setState(patch);

export const resetSoftProof = () => useSoftProof.setState(initial());
export const toggleEnabled = () => set({ enabled: !useSoftProof.getState().enabled });
export const toggleGamut = () => set({ gamutWarning: !useSoftProof.getState().gamutWarning });
export const setPaperWhite = (v: boolean) => set(v ? { paperWhite: true, enabled: true } : { paperWhite: false });
export const setInkBlack = (v: boolean) => set(v ? { inkBlack: true, enabled: true } : { inkBlack: false });
export const setProfileOverride = (p: OutputColorSpec | null) => set(p ? { profileOverride: p, enabled: true } : { profileOverride: null });
export const setResult = (result: ProofResult, key: string, badge: ProofBadge) => set({ result, resultKey: key, badge, errorCode: null });
export const clearResult = () => set({ result: null, resultKey: null });
export const setError = (code: string | null) => set(code ? { errorCode: code, result: null, resultKey: null } : { errorCode: null });

// A result belongs to one album, surface and spread: it is dropped as soon as any of them changes.
const surfaceIdentity = (s: { album: Album; activeSurfaceKind: SurfaceKind; activeSpreadIndex: number }) =>
  `${s.album.id}\0${s.activeSurfaceKind}\0${s.activeSpreadIndex}`;
let shownSurface = surfaceIdentity(useAlbumDocument.getState());
useAlbumDocument.subscribe((s) => {
  const next = surfaceIdentity(s);
  if (next === shownSurface) return;
  shownSurface = next;
  if (useSoftProof.getState().result) clearResult();
});

export class ProofClientError extends Error {
  readonly code: string;
  constructor(message: string) {
    super(message);
    this.name = 'ProofClientError';
    const colon = message.indexOf(':');
    this.code = colon < 0 ? message : message.slice(0, colon);
  }
}

const OUTSIDE_SHELL = 'proof.io_failed: Soft proof requires the Corvane desktop runtime.';

/** Calls a colour command; any failure becomes a ProofClientError carrying the reply's code. */
export async function proofCall<T>(call: () => Promise<T>): Promise<T> {
  if (!isInShell()) throw new ProofClientError(OUTSIDE_SHELL);
  try {
    return await call();
  } catch (error) {
    const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    throw new ProofClientError(text || 'proof failed');
  }
}

export const renderProof = (request: JsonObject) => proofCall(() => invoke('render_proof', { request }));
export const cancelProof = () => proofCall(() => invoke('cancel_proof'));
/** The imported profiles, as last listed; the proof's status names a chosen one from it. */
export const useImportedProfiles = create<{ profiles: IccProfileInfo[] }>(() => ({ profiles: [] }));

export const listIccProfiles = () =>
  proofCall(() => invoke('list_icc_profiles')).then((profiles) => {
    useImportedProfiles.setState({ profiles });
    return profiles;
  });
export const importIccProfile = (path: string) => proofCall(() => invoke('import_icc_profile', { path }));
export const removeIccProfile = (sha256: string) => proofCall(() => invoke('remove_icc_profile', { sha256 }));

/** The name of the profile the proof simulates: the chosen imported one, else the paper's. */
export function proofProfileName(
  override: OutputColorSpec | null,
  paperName: string | null,
  imported: readonly IccProfileInfo[],
  importedText: string,
  srgbText: string,
): string {
  if (override && override.profile.kind === 'user') {
    const sha = override.profile.sha256;
    return imported.find((p) => p.sha256 === sha)?.name ?? importedText;
  }
  return paperName ?? srgbText;
}

/** The catalog key that shows a failure code to the photographer. */
export function errorMessageKey(code: string): string {
  return /^(proof|color)\.[a-z_]+$/.test(code) ? `error.${code}` : 'error.proof.color_failed';
}

export const DEFAULT_COLOR: OutputColorSpec = {
  profile: { kind: 'built_in', id: 'srgb' },
  intent: 'relative_colorimetric',
  blackPointCompensation: true,
  handling: 'convert_embed',
};

export function effectiveColor(override: OutputColorSpec | null, paper: ResolvedPaper | null): OutputColorSpec {
  return override ?? paper?.color ?? DEFAULT_COLOR;
}

export const hasPaperProfile = (color: OutputColorSpec) => color.profile.kind !== 'built_in';

export interface ProofAsset {
  photoId: string;
  absolutePath: string;
  widthPx: number;
  heightPx: number;
  exifOrientation: number | null;
  isMissing: false;
}

export interface LibraryPhotoFacts {
  id: string;
  absolutePath: string;
  widthPx: number | null;
  heightPx: number | null;
  exifOrientation: number | null;
}

/** One export asset per library photo; the native side checks whether the files exist. */
export const exportAssets = (photos: readonly LibraryPhotoFacts[]): ProofAsset[] =>
  photos.map((p) => ({
    photoId: p.id,
    absolutePath: p.absolutePath,
    widthPx: p.widthPx ?? 0,
    heightPx: p.heightPx ?? 0,
    exifOrientation: p.exifOrientation,
    isMissing: false,
  }));

// Image elements and image backgrounds both name their photo with "photoId".
function collectPhotoIds(value: unknown, into: Set<string>): void {
  if (Array.isArray(value)) {
    for (const v of value) collectPhotoIds(v, into);
  } else if (value && typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) {
      if (k === 'photoId' && typeof v === 'string' && v) into.add(v);
      else collectPhotoIds(v, into);
    }
  }
}

export interface ProofInputs {
  album: Album;
  surfaceKind: SurfaceKind;
  spreadIndex: number;
  flags: Pick<SoftProofState, 'paperWhite' | 'inkBlack' | 'gamutWarning'>;
  color: OutputColorSpec;
  paper: ResolvedPaper | null;
  projectPath: string | null;
  photos: readonly LibraryPhotoFacts[];
  /** A part of the spread rendered at a dpi (the 1:1 view); spreads only. */
  region?: ProofRegion | null;
}

export interface ProofRegion {
  regionMm: { xMm: number; yMm: number; widthMm: number; heightMm: number };
  dpi: number;
}

export interface ProofRequest {
  request: JsonObject;
  key: string;
}

export const PROOF_LONG_EDGE_PX = 2000;

/** The request for the shown spread or cover and its key; null when that surface does not exist. */
export function buildProofRequest(inputs: ProofInputs): ProofRequest | null {
  const { album, surfaceKind, spreadIndex, flags, color, paper } = inputs;
  const isCover = surfaceKind === 'cover';
  const content = isCover ? album.cover : album.spreads[spreadIndex];
  if (content === undefined || content === null) return null;
  const region = isCover ? null : (inputs.region ?? null);
  const sharpening: OutputSharpening = effectiveSharpening(album, paper ? { paperSharpening: paper.paperSharpening } : null).sharpening;
  const used = new Set<string>();
  collectPhotoIds(content, used);
  const assets = exportAssets(inputs.photos.filter((p) => used.has(p.id)));
  const request: Record<string, unknown> = {
    album,
    spreadIndex,
    ...(isCover ? { surface: 'cover' } : {}),
    longEdgePx: PROOF_LONG_EDGE_PX,
    color,
    paperWhite: flags.paperWhite,
    inkBlack: flags.inkBlack,
    gamutWarning: flags.gamutWarning,
    sharpening,
    regionMm: region?.regionMm ?? null,
    dpi: region?.dpi ?? null,
    projectPath: inputs.projectPath,
    assets,
  };
  const key = JSON.stringify([
    isCover ? ['cover', content] : content,
    album.settings,
    color,
    flags.paperWhite,
    flags.inkBlack,
    flags.gamutWarning,
    PROOF_LONG_EDGE_PX,
    sharpening,
    region?.regionMm ?? null,
    region?.dpi ?? null,
  ]);
  return { request: request as unknown as JsonObject, key };
}

export const REGION_MAX_PX = 8000;

/**
 * The 1:1 view: the part of the sheet (the spread's bleed rectangle, in mm) that the canvas
 * shows, at the screen's resolution, when the whole-spread proof would be enlarged on screen.
 * `shown` is the sheet's rectangle on screen, `view` the canvas's visible rectangle, both in CSS
 * pixels; null when nothing is visible or the whole-spread proof is sharp enough.
 */
export function visibleProofRegion(
  sheet: { xMm: number; yMm: number; widthMm: number; heightMm: number },
  shown: { left: number; top: number; width: number; height: number },
  view: { left: number; top: number; width: number; height: number },
  devicePixelRatio: number,
  proofWidthPx: number,
): ProofRegion | null {
  if (shown.width <= 0 || shown.height <= 0 || sheet.widthMm <= 0) return null;
  if (proofWidthPx >= shown.width * devicePixelRatio) return null;
  const left = Math.max(shown.left, view.left);
  const top = Math.max(shown.top, view.top);
  const right = Math.min(shown.left + shown.width, view.left + view.width);
  const bottom = Math.min(shown.top + shown.height, view.top + view.height);
  if (right <= left || bottom <= top) return null;
  const pxPerMm = shown.width / sheet.widthMm;
  const dpi = Math.min(1200, Math.max(20, Math.round(pxPerMm * 25.4 * devicePixelRatio)));
  const mm = (v: number) => Math.round(v * 1000) / 1000;
  const regionMm = {
    xMm: mm(sheet.xMm + (left - shown.left) / pxPerMm),
    yMm: mm(sheet.yMm + (top - shown.top) / pxPerMm),
    widthMm: mm((right - left) / pxPerMm),
    heightMm: mm((bottom - top) / pxPerMm),
  };
  // The native side refuses a region over 8,000 pixels on its longer side.
  if ((Math.max(regionMm.widthMm, regionMm.heightMm) / 25.4) * dpi > REGION_MAX_PX) return null;
  return { regionMm, dpi };
}

export const proofPictureAddress = (key: string) => `album-asset://localhost/proof/${key}`;
export const proofMaskAddress = (key: string) => `${proofPictureAddress(key)}_mask`;

export const RERENDER_DELAY_MS = 250;

/**
 * Renders the newest request: at once when nothing is shown yet, after a short pause when a
 * proof is on screen. A newer request (or stop) supersedes the running render, whose late
 * answer is dropped, and asks the native side to cancel it.
 */
export class ProofRunner {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private running = false;

  constructor(
    private readonly render: (request: JsonObject) => Promise<ProofResult> = renderProof,
    private readonly cancel: () => Promise<unknown> = cancelProof,
  ) {}

  request(next: ProofRequest, badge: ProofBadge): void {
    this.supersede();
    const state = useSoftProof.getState();
    if (next.key === state.resultKey) return;
    const generation = this.generation;
    const fire = () => {
      this.timer = null;
      void this.run(next, badge, generation);
    };
    if (state.result) this.timer = setTimeout(fire, RERENDER_DELAY_MS);
    else fire();
  }

  /** Drops the pending or running render. */
  stop(): void {
    this.supersede();
  }

  private supersede(): void {
    this.generation += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.running) {
      this.running = false;
      this.cancel().catch(() => undefined);
    }
  }

  private async run(next: ProofRequest, badge: ProofBadge, generation: number): Promise<void> {
    this.running = true;
    try {
      const result = await this.render(next.request);
      if (generation !== this.generation) return;
      setResult(result, next.key, badge);
    } catch (error) {
      if (generation !== this.generation) return;
      const code = error instanceof ProofClientError ? error.code : 'proof.color_failed';
      if (code !== 'proof.cancelled') setError(code);
    } finally {
      if (generation === this.generation) this.running = false;
    }
  }
}

/** The rendering intent's name, or its short name. */
export function intentText(t: (key: string) => string, intent: OutputColorSpec['intent'], short: boolean): string {
  const name = intent === 'perceptual' ? 'perceptual' : 'relative';
  return t(`proof.intent.${name}${short ? 'Short' : ''}`);
}
