// The support screens: the diagnostic package dialog, the address fallback of help and mail,
// and the update prompt.
export { AddressDialog } from './AddressDialog';
export { DiagnosticsDialog } from './DiagnosticsDialog';
export { UpdatePrompt } from './UpdatePrompt';
