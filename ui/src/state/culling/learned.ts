// What the culling studio has learned from the photographer's earlier decisions (the threshold
// steps summed over all stored shoots), and forgetting it.
import { create } from 'zustand';
import { invoke, isInShell, type CullLearned } from '../../bridge';

interface LearnedState {
  /** null before the first answer, and outside the shell. */
  learned: CullLearned | null;
  failed: boolean;
  resetting: boolean;
  resetFailed: boolean;
  load(): Promise<void>;
  /** Forgets everything learned; false when the reset failed. */
  reset(): Promise<boolean>;
}

export const useCullLearned = create<LearnedState>((set, get) => ({
  learned: null,
  failed: false,
  resetting: false,
  resetFailed: false,
  load: async () => {
    if (!isInShell()) return;
    try {
      set({ learned: await invoke('cull_learned'), failed: false });
    } catch {
      set({ learned: null, failed: true });
    }
  },
  reset: async () => {
    if (get().resetting) return false;
    set({ resetting: true, resetFailed: false });
    try {
      await invoke('cull_reset_learned');
      return true;
    } catch {
      set({ resetFailed: true });
      return false;
    } finally {
      set({ resetting: false });
      await get().load();
    }
  },
}));

/** Whether a step other than zero was learned. */
export function hasSteps(learned: CullLearned | null): boolean {
  return learned !== null && (learned.blur !== 0 || learned.eyes !== 0 || learned.exposure !== 0);
}

/** Whether anything is kept that a reset would forget: a step, an example or a shoot's entry. */
export function hasLearned(learned: CullLearned | null): boolean {
  return learned !== null && (hasSteps(learned) || (learned.examples ?? 0) > 0 || (learned.shoots ?? 0) > 0);
}

/** A step as shown: a sign on every non-zero step. */
export function signedStep(step: number): string {
  return step > 0 ? `+${step}` : step < 0 ? `−${-step}` : '0';
}
