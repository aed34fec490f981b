// The account's screens: the terms screen with the account's start-up, and the messages of the
// main window.
export { AccountRoot } from './AccountRoot';
export { AccountMessages } from './AccountMessages';
export { TermsScreen } from './TermsScreen';
