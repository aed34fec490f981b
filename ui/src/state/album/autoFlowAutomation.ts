// The check the real-app scenarios run on a flowed album: every photo frame passes the frame
// checks of the editor and no photo is shown twice. Installed on the window as
// `corvaneAutoFlow`; nothing in the interface calls it.
import { gridSlotImages, spreadSurface, validatePlacementEdit, type Album } from '../../engine/album';

/** Frames that fail the frame checks, and photos shown twice, of an album; empty when valid. */
export function albumFrameIssues(album: Album): string[] {
  const issues: string[] = [];
  const seen = new Set<string>();
  album.spreads.forEach((spread, index) => {
    const surface = spreadSurface(spread);
    for (const frame of gridSlotImages(spread)) {
      const checked = validatePlacementEdit(frame, surface);
      if (!checked.valid) issues.push(`spread ${index + 1}, ${frame.id}: ${checked.issues.map((i) => i.code).join(', ')}`);
      const id = frame.photoId;
      if (typeof id === 'string' && id !== '') {
        if (seen.has(id)) issues.push(`spread ${index + 1}: photo ${id} is shown twice`);
        seen.add(id);
      }
    }
  });
  return issues;
}

if (typeof window !== 'undefined') {
  Object.assign(window, { corvaneAutoFlow: { albumFrameIssues } });
}
