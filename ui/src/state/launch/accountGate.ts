// Whether the account store has loaded, as far as the launch card is concerned. An account
// store declares itself with `expectAccountStore()` when its module is evaluated (before the
// start-up sequence runs) and calls `markAccountLoaded()` once its first load has settled,
// successfully or not. Without a declared store there is nothing to wait for.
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
