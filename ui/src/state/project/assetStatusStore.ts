// The photo-record status of the open project, behind the banner that offers to record the
// library in a saved project that has no photo records yet.
import { create } from 'zustand';

export interface AssetStatus {
  assetCount: number;
  missingCount: number;
}

export interface AssetStatusState {
  projectPath: string | null;
  status: AssetStatus | null;
  isSyncing: boolean;
  dismissed: boolean;
  lastError: string | null;
  setStatus(path: string, status: AssetStatus | null): void;
  setSyncing(flag: boolean): void;
  setError(message: string | null): void;
  dismiss(): void;
  reset(): void;
}

const initial = { projectPath: null, status: null, isSyncing: false, dismissed: false, lastError: null };

export const useAssetStatus = create<AssetStatusState>((set) => ({
  ...initial,
  setStatus: (projectPath, status) => set({ projectPath, status, dismissed: false, lastError: null }),
  setSyncing: (isSyncing) => set({ isSyncing }),
  setError: (lastError) => set({ lastError }),
  dismiss: () => set({ dismissed: true }),
  reset: () => set(initial),
}));

/** Whether the banner asks to record the library in the project. */
export function needsRepair(state: Pick<AssetStatusState, 'status' | 'projectPath' | 'dismissed'>): boolean {
  return state.status !== null && state.status.assetCount === 0 && state.projectPath !== null && !state.dismissed;
}
