// The account store: the status the native side last replied, the flags of running account
// commands, the last error and the name to greet after a sign-in.
import { create } from 'zustand';
import type { AccountStatus } from '../../bridge';
import { accountError, sendAccount } from './accountCommands';
import { markAccountLoaded } from '../launch/accountGate';

export interface AccountState {
  status: AccountStatus;
  loaded: boolean;
  loading: boolean;
  signingIn: boolean;
  busy: boolean;
  error: string | null;
  errorDetail: string | null;
  accountChecked: boolean;
  signedInAs: string | null;
}

const signedOut: AccountStatus = { state: 'signed_out', accountName: null, notice: null };

const initial = (): AccountState => ({
  status: signedOut,
  loaded: false,
  loading: false,
  signingIn: false,
  busy: false,
  error: null,
  errorDetail: null,
  accountChecked: false,
  signedInAs: null,
});

export const useAccountStore = create<AccountState>(() => initial());

const set = (partial: Partial<AccountState>) => useAccountStore.setState(partial);
const get = () => useAccountStore.getState();

const trimmedOrNull = (text: string | null | undefined): string | null => {
  const trimmed = (text ?? '').trim();
  return trimmed === '' ? null : trimmed;
};

/** Runs a command with a flag; true on success. */
async function run<T>(send: () => Promise<T>, flag: 'signingIn' | 'busy', apply: (reply: T) => void): Promise<boolean> {
  set({ [flag]: true, error: null, errorDetail: null });
  try {
    apply(await send());
    return true;
  } catch (failure) {
    const error = accountError(failure);
    set({ error: error.code, errorDetail: error.detail });
    await accountStore.load();
    return false;
  } finally {
    set({ [flag]: false });
  }
}

export const accountStore = {
  apply(status: AccountStatus) {
    set({ status, loaded: true, loading: false });
  },
  async load() {
    set({ loading: true });
    try {
      accountStore.apply(await sendAccount('account_status'));
    } catch (failure) {
      const error = accountError(failure);
      set({ loaded: true, loading: false, ...(error.code === 'desktop_runtime_required' ? {} : { error: error.code }) });
    } finally {
      // What waits for the start-up hears of it without loading the account's code.
      markAccountLoaded();
    }
  },
  signIn() {
    return run(
      () => sendAccount('account_sign_in'),
      'signingIn',
      (reply) => {
        set({ signedInAs: trimmedOrNull(reply.account.email) ?? trimmedOrNull(reply.account.name) });
        accountStore.apply(reply.state);
      },
    );
  },
  async cancelSignIn() {
    try {
      await sendAccount('account_sign_in_cancel');
    } catch {
      // The waiting row ends when the sign-in itself replies.
    }
  },
  refresh() {
    return run(() => sendAccount('account_refresh'), 'busy', accountStore.apply);
  },
  signOut() {
    return run(() => sendAccount('account_sign_out'), 'busy', accountStore.apply);
  },
  deleteAccount() {
    return run(() => sendAccount('account_delete'), 'busy', accountStore.apply);
  },
  launchCheck() {
    if (get().accountChecked) return;
    set({ accountChecked: true });
  },
  dismissSignedInAs() {
    set({ signedInAs: null });
  },
  clearError() {
    set({ error: null, errorDetail: null });
  },
  reset() {
    useAccountStore.setState(initial());
  },
};
