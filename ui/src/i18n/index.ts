// The interface language runtime: catalog lookup with plurals, placeholders and English
// fallback, the current language and its subscribers, and formatting for the language.
export { LANGUAGES, isEnglishOnlyKey, isKnownLanguage, languageInfo, pluralBase, PLURAL_SUFFIXES } from './languages';
export type { LanguageCode, LanguageInfo } from './languages';
export {
  BUNDLED_CATALOGS,
  applyPreferredLanguage,
  getLanguage,
  hasTranslation,
  isBeta,
  isSupported,
  languageName,
  loadAllCatalogs,
  loadCatalog,
  languageTag,
  setLanguage,
  subscribeLanguage,
  supportedLanguages,
  t,
  tIn,
  tkey,
} from './runtime';
export { CatalogSet, fillPlaceholders } from './translate';
export type { Catalog, Catalogs, TranslateParams } from './translate';
export { formatDate, formatDateTime, formatFixed, formatNumber, formatPercent, formatTime, toLocaleLower } from './format';
export { useLanguage, useT } from './useT';
export type { TranslateFn } from './useT';
export { EnglishOnlyNote, languageOptions } from './selectors';
export type { LanguageOption } from './selectors';
