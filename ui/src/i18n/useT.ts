import { useCallback, useSyncExternalStore } from 'react';
import type { LanguageCode } from './languages';
import { getLanguage, languageRevision, subscribeLanguage, tIn } from './runtime';
import type { TranslateParams } from './translate';

export type TranslateFn = (key: string, params?: TranslateParams) => string;

// The texts change when the language does and when its catalog arrives after the switch, so
// components follow the revision, not the code alone.
function useRevision(): number {
  return useSyncExternalStore(subscribeLanguage, languageRevision, languageRevision);
}

/** The current interface language; the component re-renders when it or its texts change. */
export function useLanguage(): LanguageCode {
  useRevision();
  return getLanguage();
}

/**
 * The translate function for components. It changes identity with the language and its texts, so
 * memoised children that take it as a property re-render too.
 */
export function useT(): TranslateFn {
  const revision = useRevision();
  const language = getLanguage();
  // A new function for each revision: the catalog's arrival must reach memoised children too.
  return useCallback<TranslateFn>((key, params) => (void revision, tIn(language, key, params)), [language, revision]);
}
