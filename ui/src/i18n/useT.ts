import { useCallback, useSyncExternalStore } from 'react';
import type { LanguageCode } from './languages';
import { getLanguage, subscribeLanguage, tIn } from './runtime';
import type { TranslateParams } from './translate';

export type TranslateFn = (key: string, params?: TranslateParams) => string;

/** The current interface language; the component re-renders when it changes. */
export function useLanguage(): LanguageCode {
  return useSyncExternalStore(subscribeLanguage, getLanguage, getLanguage);
}

/**
 * The translate function for components. It changes identity with the language, so
 * memoised children that take it as a property re-render too.
 */
export function useT(): TranslateFn {
  const language = useLanguage();
  return useCallback<TranslateFn>((key, params) => tIn(language, key, params), [language]);
}
