// The resize dialog's resolution check: the album resized to the typed size goes through the
// preflight, and the spreads (the cover counting as one) with photos too coarse are counted.
import { useEffect, useState } from 'react';
import type { PreflightIssue } from '../../../bridge';
import { resizeAlbum, type Album } from '../../../engine/album';
import { usePhotoLibrary } from '../../../state/library/libraryStore';
import { exportAssets, runPreflight } from '../../../state/preflight/preflightModel';

export const LOW_DPI_CODE = 'preflight.low_dpi';
export const LOW_DPI_DELAY_MS = 250;

/** The distinct spreads with a low-resolution finding. */
export const lowDpiSpreadCount = (issues: readonly PreflightIssue[]) =>
  new Set(issues.filter((i) => i.code === LOW_DPI_CODE).map((i) => i.spreadId ?? '')).size;

export type LowDpiState = { status: 'idle' | 'checking' | 'failed' } | { status: 'done'; count: number };

/** Checks the typed size 250 ms after its last change; a newer size cancels a pending check. */
export function useLowDpiCheck(album: Album, projectPath: string | null, size: readonly [number, number] | null): LowDpiState {
  const [state, setState] = useState<LowDpiState>({ status: 'idle' });
  const photos = usePhotoLibrary((s) => s.assets);
  const key = size ? `${size[0]}x${size[1]}` : '';
  useEffect(() => {
    if (!size) return;
    let live = true;
    const timer = setTimeout(() => {
      if (!live) return;
      setState({ status: 'checking' });
      let resized: Album;
      try {
        resized = resizeAlbum(album, size);
      } catch {
        setState({ status: 'failed' });
        return;
      }
      runPreflight({ album: resized, projectPath, assets: exportAssets(photos), labProfile: null }).then(
        (result) => live && setState({ status: 'done', count: lowDpiSpreadCount(result.issues) }),
        () => live && setState({ status: 'failed' }),
      );
    }, LOW_DPI_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // The size is read through its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, album, projectPath, photos]);
  return size ? state : { status: 'idle' };
}
