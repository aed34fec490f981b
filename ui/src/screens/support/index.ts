// The support screens: the diagnostic package dialog, the address fallback of help and mail,
// and the update prompt.
export { AddressDialog, AddressWindow } from './AddressDialog';
export { DiagnosticsDialog, DiagnosticsWindow } from './DiagnosticsDialog';
export { UpdatePrompt, UpdateWindow } from './UpdatePrompt';
