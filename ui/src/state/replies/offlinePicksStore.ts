// The client's picks from offline selection replies of the open shoot, feeding the culling
// studio's client-picked marks.
import { create } from 'zustand';
import { invoke, isInShell } from '../../bridge';
import type { OfflinePicks } from '../../bridge';
import { stemOf } from '../../engine/culling/frameModel';

const EMPTY: OfflinePicks = { picks: [], notes: [] };

interface OfflinePicksState {
  key: string | null;
  picks: OfflinePicks;
  load(key: string | null): Promise<void>;
}

let loads = 0;

export const useOfflinePicks = create<OfflinePicksState>((set) => ({
  key: null,
  picks: EMPTY,
  async load(key) {
    const load = ++loads;
    if (key === null) {
      set({ key: null, picks: EMPTY });
      return;
    }
    let picks = EMPTY;
    if (isInShell()) {
      try {
        picks = await invoke('cull_offline_picks', { key });
      } catch {
        picks = EMPTY;
      }
    }
    if (load === loads) set({ key, picks });
  },
}));

export interface ClientPick {
  note: string;
  sentAt: number;
}

/** The open shoot's client picks by frame stem; only picks loaded for that session count. */
export function clientPicksOf(sessionKey: string | null, loadedKey: string | null, picks: OfflinePicks): Map<string, ClientPick> {
  const map = new Map<string, ClientPick>();
  if (sessionKey === null || loadedKey !== sessionKey) return map;
  for (const pick of picks.picks) {
    const stem = stemOf(pick.name);
    const seen = map.get(stem);
    map.set(stem, { note: seen?.note ?? '', sentAt: Math.max(seen?.sentAt ?? 0, pick.sentAt) });
  }
  return map;
}
