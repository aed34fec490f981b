// The page's shell library: commands, channels, events and the shell's own dialogs and
// window operations. Every native call checks first that the page runs inside the shell.
export {
  Channel,
  ShellUnavailableError,
  emit,
  installPageHooks,
  invoke,
  invokeQuietly,
  isInShell,
  listen,
  listenerCount,
  once,
} from './core';
export type { BridgeEvent, EventHandler, InvokeArgs, UnlistenFn } from './core';
export {
  askDialog,
  closeWindow,
  isFullscreen,
  messageDialog,
  openDialog,
  openOneDialog,
  saveDialog,
  showWindow,
  startDragging,
} from './shell';
export type {
  AskDialogOptions,
  DialogFilter,
  MessageDialogOptions,
  MessageKind,
  OpenDialogOptions,
  SaveDialogOptions,
} from './shell';
export { installFakeBridge } from './fake';
export type { FakeBridge, FakeHandler, RecordedCall } from './fake';
