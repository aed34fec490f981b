import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CatalogSet,
  formatDate,
  formatFixed,
  formatNumber,
  formatPercent,
  getLanguage,
  isBeta,
  isKnownLanguage,
  languageName,
  languageOptions,
  languageTag,
  setLanguage,
  subscribeLanguage,
  supportedLanguages,
  toLocaleLower,
  useT,
} from '.';

const fixture = new CatalogSet({
  en: {
    'photos.count_one': '{count} photo',
    'photos.count_other': '{count} photos',
    'frames.count_other': '{count} frames',
    'only.english': 'Only in English',
    'account.terms.title': 'Terms of Service',
    'account.clientNotice.hint': 'Client notice hint',
    't1.card.title': 'Share culling data',
    greeting: 'Hello, {name}!',
    'bare.base': 'Bare base',
    'bare.base_other': 'Bare other',
  },
  tr: {
    'photos.count_other': '{count} fotoğraf',
    'account.terms.title': 'Hizmet Koşulları',
    't1.card.title': 'Ayıklama verisini paylaş',
    greeting: 'Merhaba {name}!',
  },
  ru: {
    'photos.count_one': '{count} фотография',
    'photos.count_few': '{count} фотографии',
    'photos.count_many': '{count} фотографий',
    'photos.count_other': '{count} фотографии',
  },
  de: {
    'photos.count_one': '{count} Foto',
    'photos.count_other': '{count} Fotos',
    'account.terms.title': 'Nutzungsbedingungen',
    'account.clientNotice.hint': 'Kundenhinweis',
    't1.card.title': 'Auswahldaten teilen',
  },
});

describe('lookup', () => {
  it.each([
    ['ru', 'photos.count', { count: 3 }, '3 фотографии'],
    ['ru', 'photos.count', { count: 21 }, '21 фотография'],
    ['ru', 'photos.count', { count: 5 }, '5 фотографий'],
    ['ru', 'photos.count', { count: 11 }, '11 фотографий'],
    ['tr', 'photos.count', { count: 1 }, '1 fotoğraf'],
    ['en', 'photos.count', { count: 1 }, '1 photo'],
    ['en', 'photos.count', { count: 0 }, '0 photos'],
    // A language without the key falls back to English with English plural rules,
    // but numbers keep the asked language's digits.
    ['ru', 'frames.count', { count: 1 }, '1 frames'],
    ['ru', 'only.english', undefined, 'Only in English'],
    ['de', 'photos.count', { count: 1200 }, '1.200 Fotos'],
    ['en', 'photos.count', { count: 1200 }, '1,200 photos'],
    ['en', 'missing.key', undefined, 'missing.key'],
    ['en', 'greeting', undefined, 'Hello, {name}!'],
    ['en', 'greeting', { other: 1 }, 'Hello, {name}!'],
    ['tr', 'greeting', { name: 'Ayşe' }, 'Merhaba Ayşe!'],
    // A count that is not a number does not select a plural form.
    ['en', 'bare.base', { count: '2' }, 'Bare base'],
    ['en', 'bare.base', { count: 2 }, 'Bare other'],
    ['en', 'photos.count', undefined, '{count} photos'],
  ] as const)('%s %s %j → %s', (language, key, params, expected) => {
    expect(fixture.translateIn(language, key, params)).toBe(expected);
  });

  it.each([
    ['de', 'account.terms.title', 'Terms of Service'],
    ['de', 'account.clientNotice.hint', 'Client notice hint'],
    ['de', 't1.card.title', 'Share culling data'],
    ['tr', 'account.terms.title', 'Hizmet Koşulları'],
    ['tr', 't1.card.title', 'Ayıklama verisini paylaş'],
  ])('legal text in %s: %s → %s', (language, key, expected) => {
    expect(fixture.translateIn(language, key)).toBe(expected);
  });

  it('offers only languages that have a catalog', () => {
    const partial = new CatalogSet({ en: {}, de: {} });
    expect(partial.supported).toEqual(['en', 'de']);
    expect(partial.isSupported('tr')).toBe(false);
  });

  it('reads a language whose catalog has not arrived as English, and in its own once it has', () => {
    const arrived: { catalog?: Record<string, string> } = {};
    const later = new CatalogSet({ en: { 'common.cancel': 'Cancel' }, tr: () => arrived.catalog });
    expect(later.isSupported('tr')).toBe(true);
    expect(later.translateIn('tr', 'common.cancel')).toBe('Cancel');
    expect(later.has('tr', 'common.cancel')).toBe(false);
    arrived.catalog = { 'common.cancel': 'Vazgeç' };
    expect(later.translateIn('tr', 'common.cancel')).toBe('Vazgeç');
  });
});

describe('current language', () => {
  afterEach(() => {
    setLanguage('en');
  });

  it('refuses an unsupported code and keeps the language', () => {
    setLanguage('de');
    const listener = vi.fn();
    const unsubscribe = subscribeLanguage(listener);
    expect(() => setLanguage('pt')).toThrow(RangeError);
    expect(() => setLanguage('EN')).toThrow('Unsupported locale "EN". Supported locales: en, tr, es, ru, de, fr.');
    expect(getLanguage()).toBe('de');
    expect(listener).not.toHaveBeenCalled();
    unsubscribe();
  });

  it('re-renders components that read texts', () => {
    function Probe() {
      const t = useT();
      return <span data-testid="probe">{t('common.cancel')}</span>;
    }
    render(<Probe />);
    expect(screen.getByTestId('probe').textContent).toBe('Cancel');
    act(() => setLanguage('tr'));
    expect(screen.getByTestId('probe').textContent).toBe('Vazgeç');
  });

  it('re-renders components when the catalog of the chosen language arrives after the switch', async () => {
    // A fresh runtime, in which only English has arrived, as in the page right after start.
    vi.resetModules();
    const fresh = await import('.');
    function Probe() {
      const t = fresh.useT();
      const language = fresh.useLanguage();
      return <span data-testid="late">{`${language}: ${t('common.cancel')}`}</span>;
    }
    render(<Probe />);
    act(() => fresh.setLanguage('tr'));
    expect(screen.getByTestId('late').textContent).toBe('tr: Cancel');
    await act(() => fresh.loadCatalog('tr'));
    expect(screen.getByTestId('late').textContent).toBe('tr: Vazgeç');
  });

  it('describes the languages', () => {
    expect(supportedLanguages()).toEqual(['en', 'tr', 'es', 'ru', 'de', 'fr']);
    expect([isBeta('tr'), isBeta('es'), isBeta('xx')]).toEqual([false, true, false]);
    expect([languageName('ru'), languageName('xx')]).toEqual(['Русский', 'xx']);
    expect([languageTag('de'), languageTag('xx')]).toEqual(['de-DE', 'en-US']);
    expect([isKnownLanguage('fr'), isKnownLanguage('pt'), isKnownLanguage(3)]).toEqual([true, false, false]);
    expect(languageOptions('own').map((o) => o.label)).toEqual([
      'English',
      'Türkçe',
      'Español · Beta Translation',
      'Русский · Beta Translation',
      'Deutsch · Beta Translation',
      'Français · Beta Translation',
    ]);
  });
});

describe('formatting', () => {
  afterEach(() => setLanguage('en'));

  it('follows the current language', () => {
    setLanguage('de');
    expect(formatNumber(1234.5)).toBe('1.234,5');
    expect(formatFixed(2, 2)).toBe('2,00');
    expect(formatPercent(12.5, 1)).toMatch(/^12,5\s%$/);
    setLanguage('en');
    expect(formatPercent(50)).toBe('50%');
    expect(formatDate(new Date(2024, 2, 5))).toBe('Mar 5, 2024');
    expect(formatDate('not a date')).toBe('');
    setLanguage('tr');
    expect(toLocaleLower('IŞIK')).toBe('ışık');
  });
});
