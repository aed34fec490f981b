export {
  askReady,
  createSplashClient,
  finishCard,
  holdCardUntil,
  reportProgress,
  splashClient,
  HOLD_LIMIT_MS,
  MINIMUM_CARD_MS,
} from './client';
export type { FinishOptions, SplashClient } from './client';
export { expectAccountStore, markAccountLoaded, useAccountGate } from './accountGate';
export { FINISH_TIMEOUT_MS, FIRST_FRAME_FALLBACK_MS, startLaunchSequence, watchStartupStores } from './startup';
export type { LoadedFlag, StartupSources } from './startup';
