// The account's state: the account store, the terms store and the account commands.
export { accountStore, useAccountStore, type AccountState } from './accountStore';
export { termsStore, useTermsStore, fileFor, legalLanguage, legalPath, type TermsState } from './termsStore';
export { AccountCommandError, accountError, sendAccount, FALLBACK_CODE } from './accountCommands';
export { accountErrorSentence } from './errorText';
export { delayedSave, type DelayedSave } from './delayedSave';
export { formatBytes, noticeLimit, codePoints } from './format';
