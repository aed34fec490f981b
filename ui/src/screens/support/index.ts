// The support screens: the diagnostic package dialog.
export { DiagnosticsDialog } from './DiagnosticsDialog';
