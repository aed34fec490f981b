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
export type { BridgeEvent, EventHandler, UnlistenFn } from './core';
export { isFullscreen, openDialog, openOneDialog, saveDialog, startDragging } from './shell';
export type * from './commands';
export { installFakeBridge } from './fake';
export { syncMenuLanguage } from './menuLanguage';
export type { FakeBridge, FakeHandler, RecordedCall } from './fake';
