export type LanguageCode = 'en' | 'tr' | 'es' | 'ru' | 'de' | 'fr';

export interface LanguageInfo {
  code: LanguageCode;
  /** BCP 47 tag used for plural rules and formatting. */
  tag: string;
  /** The language's name in its own language. */
  name: string;
  beta: boolean;
}

/** The interface languages, in the order the selectors list them. */
export const LANGUAGES: readonly LanguageInfo[] = Object.freeze([
  { code: 'en', tag: 'en-US', name: 'English', beta: false },
  { code: 'tr', tag: 'tr-TR', name: 'Türkçe', beta: false },
  { code: 'es', tag: 'es-ES', name: 'Español', beta: true },
  { code: 'ru', tag: 'ru-RU', name: 'Русский', beta: true },
  { code: 'de', tag: 'de-DE', name: 'Deutsch', beta: true },
  { code: 'fr', tag: 'fr-FR', name: 'Français', beta: true },
]);

const BY_CODE = new Map<string, LanguageInfo>(LANGUAGES.map((l) => [l.code, l]));

export function languageInfo(code: string): LanguageInfo | undefined {
  return BY_CODE.get(code);
}

/** True for a text that is one of the table's codes. */
export function isKnownLanguage(value: unknown): value is LanguageCode {
  return typeof value === 'string' && BY_CODE.has(value);
}

/**
 * Legal and consent texts that stay English while a beta language is chosen.
 */
const ENGLISH_ONLY_PREFIXES = ['t1.', 'account.terms.', 'gallery.deletion.'];
const ENGLISH_ONLY_KEYS = new Set(['account.clientNotice.title', 'account.clientNotice.hint', 'account.clientNotice.template']);

export function isEnglishOnlyKey(key: string): boolean {
  if (ENGLISH_ONLY_KEYS.has(key)) return true;
  return ENGLISH_ONLY_PREFIXES.some((p) => key.startsWith(p));
}

export const PLURAL_SUFFIXES = ['_one', '_few', '_many', '_other'] as const;

/** The key without its plural suffix, or null when it has none. */
export function pluralBase(key: string): string | null {
  for (const suffix of PLURAL_SUFFIXES) {
    if (key.endsWith(suffix) && key.length > suffix.length) return key.slice(0, -suffix.length);
  }
  return null;
}
