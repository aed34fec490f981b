// Retiring the earlier approval rounds of an album once a new round is created: each is locked,
// refreshed, its notes not yet in the album taken in, then deleted. A failure stops there, so
// the rounds after it stay open.
import type { GalleryRecord } from '../../bridge';
import { approvals, lastAnswer, photoNotes } from '../../engine/galleries/derive';
import { t } from '../../i18n';
import { galleryErrorText } from './galleryCalls';
import { galleriesStore, useGalleriesStore, type RetireState } from './galleriesStore';
import { takeApprovalIn } from './takeIn';

export interface RoundToRetire {
  id: string;
  round: number;
}

const appliedApprovalHash = (r: GalleryRecord): string | undefined =>
  (r.applied as { approval?: { hash?: string } } | undefined)?.approval?.hash;

function needsTakeIn(r: GalleryRecord): boolean {
  const answer = lastAnswer(r);
  if (!answer) return false;
  const a = answer.result;
  const content = approvals(a).length > 0 || photoNotes(a).length > 0 || typeof a.album?.approvedAt === 'number';
  return content && appliedApprovalHash(r) !== answer.hash;
}

export async function retireRounds(rounds: readonly RoundToRetire[]): Promise<RetireState> {
  const numbers = rounds.map((r) => r.round);
  let state: RetireState = { state: 'running', rounds: numbers, taken: 0, problem: null, locked: false };
  galleriesStore.setRetire(state);
  for (const round of rounds) {
    let locked = false;
    try {
      await galleriesStore.act(round.id, { action: 'lockEdits', locked: true });
      locked = true;
      const record = await galleriesStore.refresh(round.id);
      if (needsTakeIn(record)) {
        const taken = await takeApprovalIn(record);
        if (!taken.ok) {
          state = { ...state, state: 'failed', rounds: [round.round], problem: t(`gallery.take.${taken.problem}`), locked };
          break;
        }
        state = { ...state, taken: state.taken + taken.inserted };
      }
      if (record.state !== 'deleted' && record.state !== 'expired') await galleriesStore.act(round.id, { action: 'delete' });
    } catch (failure) {
      state = { ...state, state: 'failed', rounds: [round.round], problem: galleryErrorText(failure), locked };
      break;
    }
  }
  if (state.state === 'running') state = { ...state, state: 'done' };
  // The sending may have been reset meanwhile; only its own retire status is written back.
  if (useGalleriesStore.getState().send.retire !== null) galleriesStore.setRetire(state);
  return state;
}
