// The account's life in the window, from the start: the status loaded once at start, reloaded
// on "account://changed", the terms checked after the launch check, and the name the home page
// greets with. The terms screen itself loads later.
import { useEffect } from 'react';
import { listen } from '../../bridge';
import { accountStore, termsStore, useAccountStore, useTermsStore } from '../../state/account';
import { provideFacts } from '../../state/world/appWorld';

export function useAccountBinding(): void {
  const loaded = useAccountStore((s) => s.loaded);
  const checked = useAccountStore((s) => s.accountChecked);
  const state = useAccountStore((s) => s.status.state);
  const accountName = useAccountStore((s) => s.status.accountName);
  useEffect(() => {
    void accountStore.load();
    return listen('account://changed', () => void accountStore.load());
  }, []);
  useEffect(() => {
    if (loaded) accountStore.launchCheck();
  }, [loaded]);
  useEffect(() => {
    if (!checked) return;
    if (state === 'signed_out') termsStore.reset();
    else void termsStore.check();
  }, [checked, state]);
  useEffect(() => {
    // The home page greets the signed-in photographer by name.
    provideFacts({ accountName: accountName?.trim() || null });
  }, [accountName]);
}

/** Whether the terms screen is to be shown. */
export function useTermsWanted(): boolean {
  return useTermsStore((s) => s.open && s.required.length > 0);
}
