// Whether the account store has loaded, as far as the start-up is concerned: the launch card,
// and the parts that load once the start-up is done (app/deferred.tsx), which need not load the
// account's code to hear of it. An account store that the card should wait for declares itself
// with `expectAccountStore()` when its module is evaluated (before the start-up sequence runs);
// the account store calls `markAccountLoaded()` once each load has settled, successfully or
// not. Without a declared store the card has nothing to wait for.
import { create } from 'zustand';

export interface AccountGateState {
  expected: boolean;
  loaded: boolean;
}

export const useAccountGate = create<AccountGateState>(() => ({ expected: false, loaded: false }));

export function expectAccountStore(): void {
  useAccountGate.setState({ expected: true });
}

export function markAccountLoaded(): void {
  useAccountGate.setState({ loaded: true });
}
