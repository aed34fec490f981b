// The account mounted in the root: its binding (see binding.ts) and the terms screen.
import { useAccountBinding } from './binding';
import { TermsScreen } from './TermsScreen';

export function AccountRoot() {
  useAccountBinding();
  return <TermsScreen />;
}
