// The album's lab as the cover actions and the cover lab read it.
import type { CoverLabProfile, LabCoverOption, SpineLabSpec } from '../../../engine/album';

/** The resolved lab settings and the lab's profile. */
export interface CoverLabContext {
  profile?: CoverLabProfile | null;
  spec?: (SpineLabSpec & { cover?: LabCoverOption | null }) | null;
}
