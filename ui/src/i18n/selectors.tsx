import { LANGUAGES, type LanguageCode } from './languages';
import { isBeta, supportedLanguages, t, tkey } from './runtime';
import { useT } from './useT';

const CATALOG_NAMES: Record<LanguageCode, string> = {
  en: tkey('preferences.language.en'),
  tr: tkey('preferences.language.tr'),
  es: tkey('preferences.language.es'),
  ru: tkey('preferences.language.ru'),
  de: tkey('preferences.language.de'),
  fr: tkey('preferences.language.fr'),
};

export interface LanguageOption {
  code: LanguageCode;
  label: string;
  beta: boolean;
}

/**
 * The options of a language selector, in table order. `names` "own" labels each language
 * in its own language (home page); "catalog" uses the current language's names (settings).
 * Beta languages are labelled "{language} · Beta Translation".
 */
export function languageOptions(names: 'own' | 'catalog' = 'own'): LanguageOption[] {
  const supported = new Set(supportedLanguages());
  return LANGUAGES.filter((l) => supported.has(l.code)).map((l) => {
    const name = names === 'own' ? l.name : t(CATALOG_NAMES[l.code]);
    return {
      code: l.code,
      beta: l.beta,
      label: l.beta ? t('settings.language.betaItem', { language: name }) : name,
    };
  });
}

/** The note shown beside legal texts that stay English while a beta language is chosen. */
export function EnglishOnlyNote() {
  const translate = useT();
  if (!isBeta()) return null;
  return (
    <p className="legal-english-only" data-testid="legal-english-only">
      {translate('legal.englishOnly')}
    </p>
  );
}
