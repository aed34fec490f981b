// The support screens: the diagnostic package dialog and the address fallback of help and mail.
export { AddressDialog } from './AddressDialog';
export { DiagnosticsDialog } from './DiagnosticsDialog';
