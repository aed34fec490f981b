// A flow and a re-flow that change the page count bring an automatic cover spine up to date.
import { beforeEach, expect, it, vi } from 'vitest';
import { createAlbumLocally, defaultAlbumSettings, type Album } from '../../engine/album';
import { syntheticShoot } from '../../engine/flow/testPhotos';
import { applyPreview, computePreview, requestKey, reset, runReflow, useAutoFlow } from './autoFlowStore';
import { resetAlbumDocument, setAlbum, useAlbumDocument } from './documentStore';

// The spine follower stands in for the lab data: it records the page count it saw.
vi.mock('./cover/coverLab', () => ({
  applyAutoSpineCached: (album: Album) => ({
    ...album,
    info: { ...(album.info ?? {}), names: `spine for ${album.settings.pageCount} pages` },
  }),
}));

const names = () => (useAlbumDocument.getState().album.info as { names?: string } | undefined)?.names;

beforeEach(() => {
  resetAlbumDocument();
  reset();
  setAlbum(createAlbumLocally({ ...defaultAlbumSettings, pageCount: 4 }));
});

it('follows the page count of the built album and of a re-flow', async () => {
  const request = {
    album: useAlbumDocument.getState().album,
    photos: syntheticShoot(24),
    settings: useAutoFlow.getState().settings,
    workerFactory: () => null,
  };
  const key = requestKey(request);
  await computePreview(request, key);
  expect(applyPreview(key).ok).toBe(true);
  expect(names()).toBe('spine for 20 pages');
  const before = useAlbumDocument.getState().album;
  const outcome = await runReflow(0, {
    workerFactory: () => null,
    settings: { ...useAutoFlow.getState().settings, targetPhotosPerSpread: 6 },
  });
  expect(outcome.ok).toBe(true);
  const after = useAlbumDocument.getState().album;
  expect(after.spreads.length).not.toBe(before.spreads.length);
  expect(names()).toBe(`spine for ${after.settings.pageCount} pages`);
});
