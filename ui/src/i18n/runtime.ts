import en from '../../../resources/i18n/en.json';
import trText from '../../../resources/i18n/tr.json?raw';
import esText from '../../../resources/i18n/es.json?raw';
import ruText from '../../../resources/i18n/ru.json?raw';
import deText from '../../../resources/i18n/de.json?raw';
import frText from '../../../resources/i18n/fr.json?raw';
import { languageInfo, type LanguageCode } from './languages';
import { CatalogSet, tagOf, type Catalog, type CatalogSource, type TranslateParams } from './translate';

// English is read before the first frame and is every language's fallback. The other catalogs
// are carried as text and parsed the first time their language is asked for: evaluating five
// large object literals at load time would delay the first frame for languages most starts
// never use.
function parsedOnce(text: string): () => Catalog {
  let catalog: Catalog | undefined;
  return () => (catalog ??= Object.freeze(JSON.parse(text) as Catalog));
}

const SOURCES: Readonly<Record<LanguageCode, CatalogSource>> = Object.freeze({
  en: en as Catalog,
  tr: parsedOnce(trText),
  es: parsedOnce(esText),
  ru: parsedOnce(ruText),
  de: parsedOnce(deText),
  fr: parsedOnce(frText),
});

/** The bundled catalogs; reading a language's entry parses its catalog. */
export const BUNDLED_CATALOGS: Readonly<Record<LanguageCode, Catalog>> = Object.freeze(
  Object.defineProperties(
    {},
    Object.fromEntries(
      Object.entries(SOURCES).map(([code, source]) => [
        code,
        { enumerable: true, get: () => (typeof source === 'function' ? source() : source) },
      ]),
    ),
  ) as Record<LanguageCode, Catalog>,
);

const catalogs = new CatalogSet(SOURCES);

let current: LanguageCode = 'en';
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
    throw new RangeError(
      `Unsupported locale "${code}". Supported locales: ${catalogs.supported.join(', ')}.`,
    );
  }
  if (code === current) return;
  current = code;
  writeDocumentLanguage();
  for (const subscriber of [...subscribers]) subscriber();
}

/** Applies the preferences' `language` value: a supported code, else English. */
export function applyPreferredLanguage(value: unknown): void {
  setLanguage(catalogs.isSupported(value) ? value : 'en');
  writeDocumentLanguage();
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
