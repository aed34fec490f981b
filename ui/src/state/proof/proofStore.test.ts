import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge, type ProofResult } from '../../bridge';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../engine/album';
import { resetAlbumDocument, useAlbumDocument } from '../album/documentStore';
import {
  DEFAULT_COLOR,
  ProofClientError,
  ProofRunner,
  buildProofRequest,
  visibleProofRegion,
  effectiveColor,
  errorMessageKey,
  listIccProfiles,
  renderProof,
  resetSoftProof,
  setError,
  setInkBlack,
  setPaperWhite,
  setProfileOverride,
  setResult,
  useSoftProof,
  type OutputColorSpec,
  type ProofInputs,
  type ProofRequest,
} from './proofStore';

const paperColor: OutputColorSpec = {
  profile: { kind: 'catalog', sha256: 'ab'.repeat(32) },
  intent: 'perceptual',
  blackPointCompensation: false,
  handling: 'convert_embed',
};
const badge = { paperName: 'sRGB', intent: 'relative_colorimetric' as const, blackPointCompensation: true };
const result = (key: string, ratio: number | null = null): ProofResult => ({
  key,
  widthPx: 2000,
  heightPx: 1000,
  outOfGamutRatio: ratio,
  cached: false,
});

function albumWithPhoto(): Album {
  const album = createAlbumLocally(defaultAlbumSettings);
  const spread = { ...album.spreads[0], elements: [{ kind: 'image', id: 'e1', photoId: 'p1' }] } as unknown as Album['spreads'][number];
  return { ...album, spreads: [spread, ...album.spreads.slice(1)] };
}

function inputs(patch: Partial<ProofInputs> = {}): ProofInputs {
  return {
    album: albumWithPhoto(),
    surfaceKind: 'spread',
    spreadIndex: 0,
    flags: { paperWhite: false, inkBlack: false, gamutWarning: false },
    color: DEFAULT_COLOR,
    paper: null,
    projectPath: '/p/a.corvane',
    photos: [
      { id: 'p1', absolutePath: '/photos/1.jpg', widthPx: 4000, heightPx: 3000, exifOrientation: 1 },
      { id: 'p2', absolutePath: '/photos/2.jpg', widthPx: 10, heightPx: 10, exifOrientation: null },
    ],
    ...patch,
  };
}

const req = (key: string): ProofRequest => ({ request: { n: key }, key });

let fake: FakeBridge;
beforeEach(() => {
  resetSoftProof();
  resetAlbumDocument();
  fake = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
  fake.uninstall();
});

describe('soft-proof store operations', () => {
  it('turns the proof on with a simulation or a preview profile, and a failure drops the shown proof', () => {
    setPaperWhite(false);
    expect(useSoftProof.getState().enabled).toBe(false);
    setInkBlack(true);
    expect(useSoftProof.getState()).toMatchObject({ inkBlack: true, enabled: true });
    resetSoftProof();
    setProfileOverride(paperColor);
    expect(useSoftProof.getState()).toMatchObject({ enabled: true, profileOverride: paperColor });
    setResult(result('k'), 'k', badge);
    setError('proof.io_failed');
    expect(useSoftProof.getState()).toMatchObject({ errorCode: 'proof.io_failed', result: null, resultKey: null });
    setResult(result('k2'), 'k2', badge);
    expect(useSoftProof.getState().errorCode).toBeNull();
  });

  it('drops the result when the album, the surface or the spread changes', () => {
    setResult(result('k'), 'k', badge);
    useAlbumDocument.setState({ activeSpreadIndex: 1 });
    expect(useSoftProof.getState().result).toBeNull();
    setResult(result('k'), 'k', badge);
    useAlbumDocument.setState({ activeSurfaceKind: 'cover' });
    expect(useSoftProof.getState().resultKey).toBeNull();
  });
});

describe('errors from the native side', () => {
  it.each([
    ['proof.color_failed: profile not found', 'proof.color_failed', 'error.proof.color_failed'],
    ['color.profile_invalid: not RGB', 'color.profile_invalid', 'error.color.profile_invalid'],
    ['proof.io_failed', 'proof.io_failed', 'error.proof.io_failed'],
    ['path_denied: /x', 'path_denied', 'error.proof.color_failed'],
    ['proof.Bad: x', 'proof.Bad', 'error.proof.color_failed'],
  ])('%s gives the code %s shown as %s', async (reply, code, key) => {
    fake.fail('render_proof', reply);
    const error = await renderProof({}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ProofClientError);
    expect((error as ProofClientError).code).toBe(code);
    expect(errorMessageKey(code)).toBe(key);
  });

  it('fails at once outside the desktop shell, and an empty error reads "proof failed"', async () => {
    fake.fail('list_icc_profiles', '');
    await expect(listIccProfiles()).rejects.toMatchObject({ name: 'ProofClientError', message: 'proof failed' });
    fake.uninstall();
    await expect(renderProof({})).rejects.toMatchObject({ code: 'proof.io_failed', message: expect.stringContaining('desktop runtime') });
  });
});

describe('proof request', () => {
  it('carries the shown spread, the colour settings and only the photos it uses', () => {
    const built = buildProofRequest(inputs());
    expect(built).not.toBeNull();
    const r = built!.request as Record<string, unknown>;
    expect(r).toMatchObject({
      spreadIndex: 0,
      longEdgePx: 2000,
      color: DEFAULT_COLOR,
      regionMm: null,
      dpi: null,
      projectPath: '/p/a.corvane',
    });
    expect(r.surface).toBeUndefined();
    expect(r.sharpening).toEqual({ medium: 'off', strength: 'standard' });
    expect(r.assets).toEqual([
      { photoId: 'p1', absolutePath: '/photos/1.jpg', widthPx: 4000, heightPx: 3000, exifOrientation: 1, isMissing: false },
    ]);
  });

  it('makes no request for a surface that does not exist, and marks the cover', () => {
    expect(buildProofRequest(inputs({ spreadIndex: 99 }))).toBeNull();
    expect(buildProofRequest(inputs({ surfaceKind: 'cover' }))).toBeNull();
    const withCover = { ...albumWithPhoto(), cover: { kind: 'hardcover' } };
    expect(buildProofRequest(inputs({ album: withCover, surfaceKind: 'cover' }))!.request).toMatchObject({ surface: 'cover' });
  });

  it('gives equal keys for the same proof and a new key for any flag, colour or content change', () => {
    const base = buildProofRequest(inputs())!.key;
    expect(buildProofRequest(inputs({ projectPath: '/elsewhere' }))!.key).toBe(base);
    const changed = [
      inputs({ flags: { paperWhite: true, inkBlack: false, gamutWarning: false } }),
      inputs({ flags: { paperWhite: false, inkBlack: false, gamutWarning: true } }),
      inputs({ color: paperColor }),
      inputs({ spreadIndex: 1 }),
      inputs({ album: { ...albumWithPhoto(), settings: { ...albumWithPhoto().settings, name: 'Other' } } }),
    ].map((i) => buildProofRequest(i)!.key);
    expect(new Set([base, ...changed]).size).toBe(changed.length + 1);
  });

  it('uses the preview profile over the paper, the paper over sRGB, and the paper sharpening when the album has none', () => {
    const paper = { color: paperColor, paperName: 'Lustre', paperSharpening: { medium: 'glossy', strength: 'bogus' } };
    expect(effectiveColor(null, null)).toEqual(DEFAULT_COLOR);
    expect(effectiveColor(null, paper)).toEqual(paperColor);
    expect(effectiveColor(DEFAULT_COLOR, paper)).toEqual(DEFAULT_COLOR);
    expect(buildProofRequest(inputs({ paper }))!.request).toMatchObject({ sharpening: { medium: 'glossy', strength: 'standard' } });
  });
});

describe('proof runner', () => {
  it('renders at once without a result, waits 250 ms with one, and skips a key already shown', async () => {
    vi.useFakeTimers();
    const render = vi.fn(async (r: Record<string, unknown>) => result(String(r.n), 0.5));
    const runner = new ProofRunner(render, async () => null);
    runner.request(req('a'), badge);
    expect(render).toHaveBeenCalledTimes(1);
    await vi.runAllTimersAsync();
    expect(useSoftProof.getState()).toMatchObject({ resultKey: 'a', badge });
    runner.request(req('a'), badge);
    expect(render).toHaveBeenCalledTimes(1);
    runner.request(req('b'), badge);
    await vi.advanceTimersByTimeAsync(249);
    expect(render).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(render).toHaveBeenCalledTimes(2);
    await vi.runAllTimersAsync();
    expect(useSoftProof.getState().resultKey).toBe('b');
  });

  it('drops a superseded answer, cancels the running render and ignores a cancellation', async () => {
    const pending: Array<{ resolve: (r: ProofResult) => void; reject: (e: unknown) => void }> = [];
    const render = vi.fn(() => new Promise<ProofResult>((resolve, reject) => pending.push({ resolve, reject })));
    const cancel = vi.fn(async () => {
      throw new Error('cancel failed');
    });
    const runner = new ProofRunner(render, cancel);
    runner.request(req('a'), badge);
    runner.request(req('b'), badge);
    expect(cancel).toHaveBeenCalledTimes(1);
    pending[0].resolve(result('a'));
    pending[1].reject(new ProofClientError('proof.cancelled: stopped'));
    await Promise.resolve();
    await Promise.resolve();
    expect(useSoftProof.getState()).toMatchObject({ result: null, errorCode: null });
    runner.request(req('c'), badge);
    pending[2].reject(new ProofClientError('color.transform_failed: lcms'));
    await vi.waitFor(() => expect(useSoftProof.getState().errorCode).toBe('color.transform_failed'));
    runner.request(req('d'), badge);
    runner.stop();
    expect(cancel).toHaveBeenCalledTimes(2);
    pending[3].resolve(result('d'));
    await Promise.resolve();
    expect(useSoftProof.getState().resultKey).toBeNull();
  });
});

describe('1:1 region', () => {
  const sheet = { xMm: -3, yMm: -3, widthMm: 606, heightMm: 306 };
  it('asks for the visible part of the sheet at the screen resolution once the whole proof would be enlarged', () => {
    // The sheet shown 1,212 px wide (2 px per mm), half of it inside the canvas, on a 2x screen.
    const shown = { left: -606, top: 0, width: 1212, height: 612 };
    const view = { left: 0, top: 0, width: 800, height: 400 };
    expect(visibleProofRegion(sheet, shown, view, 2, 2000)).toEqual({
      regionMm: { xMm: 300, yMm: -3, widthMm: 303, heightMm: 200 },
      dpi: 102,
    });
    // At one device pixel per CSS pixel the 2,000 px proof is already sharp.
    expect(visibleProofRegion(sheet, shown, view, 1, 2000)).toBeNull();
    // Nothing of the sheet inside the canvas.
    expect(visibleProofRegion(sheet, { ...shown, left: 900 }, view, 2, 2000)).toBeNull();
  });

  it('refuses a region beyond 8,000 pixels and keeps the dpi within 20..1200', () => {
    const huge = visibleProofRegion(
      sheet,
      { left: 0, top: 0, width: 606 * 60, height: 306 * 60 },
      { left: 0, top: 0, width: 606 * 60, height: 306 * 60 },
      1,
      2000,
    );
    expect(huge).toBeNull();
    const sharp = visibleProofRegion(
      sheet,
      { left: 0, top: 0, width: 606 * 60, height: 306 * 60 },
      { left: 0, top: 0, width: 100, height: 100 },
      1,
      2000,
    );
    expect(sharp?.dpi).toBe(1200);
  });

  it('sends the region with its dpi and keys the proof by them, never for the cover', () => {
    const region = { regionMm: { xMm: 10, yMm: 20, widthMm: 30, heightMm: 40 }, dpi: 150 };
    const plain = buildProofRequest(inputs())!;
    const sharp = buildProofRequest(inputs({ region }))!;
    expect(sharp.request).toMatchObject({ regionMm: region.regionMm, dpi: 150 });
    expect(sharp.key).not.toBe(plain.key);
    const album = { ...albumWithPhoto(), cover: { elements: [] } } as unknown as Album;
    const cover = buildProofRequest(inputs({ album, surfaceKind: 'cover', region }))!;
    expect(cover.request).toMatchObject({ regionMm: null, dpi: null });
  });
});
