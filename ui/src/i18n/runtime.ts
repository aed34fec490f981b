import { LANGUAGES, languageInfo, type LanguageCode } from './languages';
import { STARTING_ENGLISH, STARTING_ENGLISH_IS_WHOLE } from './startingEnglish';
import { CatalogSet, tagOf, type Catalog, type TranslateParams } from './translate';

// English is every language's fallback. The page starts with the English texts its first frame
// shows (see startingEnglish.ts) and fetches the whole of English right after that frame. Each
// other catalog is a part of its own, fetched the first time its language is asked for (and all
// of them once the start-up is done, see `loadAllCatalogs`); until it has arrived its language
// reads as English.
const PARTS: Readonly<Record<LanguageCode, () => Promise<{ default: unknown }>>> = {
  en: () => import('../../../resources/i18n/en.json'),
  tr: () => import('../../../resources/i18n/tr.json'),
  es: () => import('../../../resources/i18n/es.json'),
  ru: () => import('../../../resources/i18n/ru.json'),
  de: () => import('../../../resources/i18n/de.json'),
  fr: () => import('../../../resources/i18n/fr.json'),
};

const loaded: Partial<Record<LanguageCode, Catalog>> = { en: STARTING_ENGLISH };
let englishWhole = STARTING_ENGLISH_IS_WHOLE;
const loading = new Map<LanguageCode, Promise<void>>();

const isLoaded = (code: LanguageCode) => (code === 'en' ? englishWhole : loaded[code] !== undefined);

/** The catalogs that have arrived so far, by language (English: what the page holds of it). */
export const BUNDLED_CATALOGS: Readonly<Partial<Record<LanguageCode, Catalog>>> = Object.freeze(
  Object.defineProperties({}, Object.fromEntries(LANGUAGES.map((l) => [l.code, { enumerable: true, get: () => loaded[l.code] }]))),
);

const catalogs = new CatalogSet(
  Object.fromEntries(LANGUAGES.map((l) => [l.code, () => loaded[l.code]])) as Record<LanguageCode, () => Catalog | undefined>,
);

let current: LanguageCode = 'en';
// Counts what the subscribers were told: a switch of language and the arrival of the current
// language's catalog both change the texts, the second without changing the language.
let revision = 0;
const subscribers = new Set<() => void>();

function writeDocumentLanguage(): void {
  if (typeof document !== 'undefined') document.documentElement.lang = current;
}

/** The codes that have a catalog, in the languages' table order. */
export function supportedLanguages(): readonly LanguageCode[] {
  return catalogs.supported;
}

export function isSupported(code: unknown): code is LanguageCode {
  return catalogs.isSupported(code);
}

export function getLanguage(): LanguageCode {
  return current;
}

/**
 * Switches the interface language and notifies every subscriber. An unsupported code
 * throws a RangeError and leaves the language as it was.
 */
export function setLanguage(code: string): void {
  if (!catalogs.isSupported(code)) {
    throw new RangeError(`Unsupported locale "${code}". Supported locales: ${catalogs.supported.join(', ')}.`);
  }
  if (code === current) return;
  current = code;
  writeDocumentLanguage();
  notify();
  void loadCatalog(code).catch(() => undefined);
}

function notify(): void {
  revision += 1;
  for (const subscriber of [...subscribers]) subscriber();
}

/**
 * Fetches the catalog of a language once (for English: the whole of it); the subscribers hear of
 * it when it is the current language (of English: always). A catalog that cannot be fetched
 * leaves the language reading as English, and English reading as what the page holds of it.
 */
export function loadCatalog(code: LanguageCode): Promise<void> {
  if (isLoaded(code)) return Promise.resolve();
  let pending = loading.get(code);
  if (!pending) {
    pending = PARTS[code]().then(
      (part) => {
        loaded[code] = part.default as Catalog;
        if (code === 'en') {
          // Every language falls back on English, so its whole arrival changes texts in all.
          englishWhole = true;
          catalogs.forget('en');
          notify();
        } else if (code === current) notify();
      },
      (error: unknown) => {
        loading.delete(code);
        throw error;
      },
    );
    loading.set(code, pending);
  }
  return pending;
}

/** Fetches every catalog; resolves when all have arrived. */
export function loadAllCatalogs(): Promise<void> {
  return Promise.all(LANGUAGES.map((l) => loadCatalog(l.code))).then(() => undefined);
}

/** Applies the preferences' `language` value: a supported code, else English. */
export function applyPreferredLanguage(value: unknown): void {
  setLanguage(catalogs.isSupported(value) ? value : 'en');
  writeDocumentLanguage();
}

/** Changes whenever the subscribers are told that the texts changed. */
export function languageRevision(): number {
  return revision;
}

export function subscribeLanguage(listener: () => void): () => void {
  subscribers.add(listener);
  return () => {
    subscribers.delete(listener);
  };
}

export function isBeta(code: string = current): boolean {
  return languageInfo(code)?.beta ?? false;
}

export function languageName(code: string): string {
  return languageInfo(code)?.name ?? code;
}

export function languageTag(code: string = current): string {
  return tagOf(code);
}

/** The text of a catalog key in the current language. */
export function t(key: string, params?: TranslateParams): string {
  return catalogs.translateIn(current, key, params);
}

/** The text of a catalog key in any language. */
export function tIn(language: string, key: string, params?: TranslateParams): string {
  return catalogs.translateIn(language, key, params);
}

/** True when the key (or one of its plural forms) resolves to a text other than the key. */
export function hasTranslation(key: string, language: string = current): boolean {
  return tIn(language, key) !== key;
}

/**
 * Marks a literal as a catalog key that is translated later (for example a label stored in
 * a record and passed to `t` at render time). The catalog check finds keys written this way.
 */
export function tkey<K extends string>(key: K): K {
  return key;
}

writeDocumentLanguage();
