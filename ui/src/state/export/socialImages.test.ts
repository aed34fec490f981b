// The share images job's checks, the requests it builds, the preview's latest-wins loader and
// the run's outcome in the window's store.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../engine/album';
import { exportStore, useExportStore } from './exportStore';
import {
  previewLoader,
  previewRequest,
  PREVIEW_DELAY_MS,
  runSocialExport,
  shareFolderName,
  socialItemCount,
  socialOptions,
  socialProblems,
  START_SOCIAL,
  useSocialImages,
  type PreviewRequest,
  type SocialSettings,
} from './socialImages';

function album(spreads: number, cover = false): Album {
  const a = createAlbumLocally({ ...defaultAlbumSettings, name: 'Ada & Ben', pageCount: Math.max(2, spreads * 2) });
  return { ...a, spreads: a.spreads.slice(0, spreads), cover: cover ? { front: {} } : null };
}
const settings = (patch: Partial<SocialSettings> = {}): SocialSettings => ({ ...START_SOCIAL, rangeTo: 3, ...patch });
const keys = (a: Album, s: SocialSettings) => socialProblems(a, s, 0).map((p) => p.key);

describe('the checks before any call', () => {
  it.each<[string, Partial<SocialSettings>, string[]]>([
    ['the defaults', {}, []],
    ['colour without #', { backgroundHex: 'F2EFE9' }, ['social.invalid.colour']],
    ['empty colour', { backgroundHex: '' }, ['social.invalid.colour']],
    ['non-hex colour', { backgroundHex: '#F2EFÉ9' }, ['social.invalid.colour']],
    ['one slide', { slices: 1 }, ['social.invalid.slices']],
    ['four slides', { slices: 4 }, ['social.invalid.slices']],
    ['margin at its limit', { marginPx: 200 }, []],
    ['margin past its limit', { marginPx: 201 }, ['social.invalid.margin']],
    ['a story ignores carousel values', { choice: 'story', slices: 9, marginPx: 999 }, []],
    ['a story still needs a colour', { choice: 'story', backgroundHex: 'red' }, ['social.invalid.colour']],
    ['a watermark without text', { watermarkOn: true, watermarkText: '  ' }, ['social.invalid.watermarkText']],
    ['cover first without a cover', { includeCover: true }, ['social.invalid.noCover']],
    ['an empty selection', { scopeMode: 'selected', checked: [] }, ['export.scope.invalidSelection']],
    ['cover only skips the spreads', { coverOnly: true, scopeMode: 'selected', checked: [] }, ['social.invalid.noCover']],
  ])('%s', (_name, patch, expected) => {
    expect(keys(album(3), settings(patch))).toEqual(expected);
  });

  it('carries the values the messages show, and lets the cover alone through on an album without spreads', () => {
    const [margin] = socialProblems(album(3), settings({ marginPx: 250 }), 0);
    expect(margin).toEqual({ key: 'social.invalid.margin', values: { value: 250, max: 200 } });
    expect(keys(album(0, true), settings())).toEqual(['export.scope.emptyAlbum']);
    expect(keys(album(0, true), settings({ includeCover: true }))).toEqual(['export.scope.emptyAlbum']);
    expect(keys(album(0, true), settings({ coverOnly: true }))).toEqual([]);
  });
});

describe('the requests', () => {
  const logo = { imagePath: '/studio/logo.png', opacity: 0.5, scale: 0.15, position: 'bottom_right' };

  it.each<[Partial<SocialSettings>, unknown]>([
    [
      { slices: 3, marginPx: 24, fit: 'fill' },
      { kind: 'carousel', slices: 3, fit: 'fill', marginPx: 24, logoOnAllSlices: false },
    ],
    [
      { choice: 'story', storyBackground: 'solid', storyTitle: true },
      { kind: 'story', background: 'solid', title: true },
    ],
    [
      { choice: 'mockup', mockupBackground: 'graphite' },
      { kind: 'mockup', background: 'graphite', contactSheet: false },
    ],
    [{ choice: 'contactSheet' }, { kind: 'mockup', background: 'off_white', contactSheet: true }],
  ])('format %#', (patch, format) => {
    expect(socialOptions(settings(patch), null).format).toEqual(format);
  });

  it('sends the cover alone without a scope, drops an empty watermark and a logo without a file', () => {
    const a = album(3, true);
    const cover = previewRequest(
      { album: a, projectPath: '/p/a.albumproj', assets: [] },
      settings({ coverOnly: true, includeCover: true }),
      0,
      logo,
    );
    expect(cover.scope).toBeNull();
    expect(cover.options).toMatchObject({ coverOnly: true, includeCover: false, logo, watermark: null, backgroundHex: '#F2EFE9' });
    const spreads = previewRequest(
      { album: a, projectPath: null, assets: [] },
      settings({ scopeMode: 'range', rangeFrom: 2, rangeTo: 3, watermarkOn: true, watermarkText: ' © Ada ' }),
      0,
      {
        ...logo,
        imagePath: ' ',
      },
    );
    expect(spreads.scope).toEqual({ mode: 'range', from: 2, to: 3 });
    expect(spreads.options.logo).toBeNull();
    expect(spreads.options.watermark).toMatchObject({ text: '© Ada', tiled: false });
  });

  it('counts the items the run makes and names the share folder as the native side does', () => {
    expect(socialItemCount(album(4, true), settings({ scopeMode: 'range', rangeFrom: 2, rangeTo: 3, includeCover: true }), 0)).toBe(3);
    expect(socialItemCount(album(4, true), settings({ coverOnly: true }), 0)).toBe(1);
    expect(socialItemCount(album(4), settings({ scopeMode: 'selected', checked: [] }), 0)).toBe(0);
    expect(shareFolderName('Ada & Ben')).toBe('ada-ben_share');
    expect(shareFolderName('')).toBe('album_share');
  });
});

describe('the preview loader', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    previewLoader.cancel();
    vi.useRealTimers();
  });
  const request = (slices: number) => ({ options: { format: { kind: 'carousel', slices } } }) as unknown as PreviewRequest;

  it('asks once after the quiet time, for the latest settings, and shows only the latest answer', async () => {
    const answers: ((v: { keys: string[]; warnings: string[] }) => void)[] = [];
    const fetcher = vi.fn((_r: PreviewRequest) => new Promise<{ keys: string[]; warnings: string[] }>((resolve) => answers.push(resolve)));
    previewLoader.schedule(request(2), fetcher);
    previewLoader.schedule(request(3), fetcher);
    expect(useSocialImages.getState().preview.loading).toBe(true);
    await vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS);
    expect(fetcher).toHaveBeenCalledTimes(1);
    expect(fetcher.mock.calls[0]![0].options.format).toMatchObject({ slices: 3 });
    // A change while the answer is on its way: the old answer arrives last but is dropped.
    previewLoader.schedule(request(2), fetcher);
    await vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS);
    answers[1]!({ keys: ['new'], warnings: [] });
    await vi.advanceTimersByTimeAsync(0);
    answers[0]!({ keys: ['old1', 'old2', 'old3'], warnings: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(useSocialImages.getState().preview).toEqual({ keys: ['new'], warnings: [], error: null, loading: false });
  });

  it('shows a refusal as the preview’s error and clears the pictures while a check fails', async () => {
    previewLoader.schedule(request(2), () => Promise.reject(new Error('cover_missing: cover is not defined')));
    await vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS);
    expect(useSocialImages.getState().preview).toMatchObject({ keys: [], error: 'cover_missing: cover is not defined', loading: false });
    previewLoader.schedule(null);
    expect(useSocialImages.getState().preview).toEqual({ keys: [], warnings: [], error: null, loading: false });
  });
});

describe('the run', () => {
  beforeEach(() => {
    exportStore.reset();
    exportStore.openDialog('/out', 'share_images');
  });
  const req = { album: {}, outputDir: '/out', options: { format: { kind: 'story' as const } }, scope: null, projectPath: null, assets: [] };

  it('follows the progress, then keeps the files and the logo warning, also of a stopped run', async () => {
    const seen: number[] = [];
    await runSocialExport(req, 2, async (_r, onProgress) => {
      onProgress({ completed: 1, total: 2, stage: 'encoded', label: 'spread_01' });
      seen.push(useExportStore.getState().progress?.completed ?? -1);
      return {
        files: ['/out/a_share/story_spread_01.jpg'],
        spreadCount: 2,
        elapsedMs: 5,
        cancelled: true,
        warnings: ['social.logo_missing'],
      };
    });
    expect(seen).toEqual([1]);
    expect(useExportStore.getState()).toMatchObject({
      isExporting: false,
      runTarget: 'share_images',
      error: null,
      summary: { files: ['/out/a_share/story_spread_01.jpg'], cancelled: true },
    });
    expect(useSocialImages.getState().runWarnings).toEqual(['social.logo_missing']);
  });

  it('keeps the native refusal as the error and starts no second run while one goes on', async () => {
    let release: () => void = () => undefined;
    const first = runSocialExport(
      req,
      1,
      () => new Promise((_resolve, reject) => (release = () => reject(new Error('io_error: I/O error: read-only file system')))),
    );
    const second = vi.fn();
    await runSocialExport(req, 1, second);
    expect(second).not.toHaveBeenCalled();
    release();
    await first;
    expect(useExportStore.getState()).toMatchObject({ isExporting: false, error: 'io_error: I/O error: read-only file system' });
  });
});
