// Counted texts in each of the six languages: the catalogs' plural forms chosen by the
// language's own rules, and numbers written with the language's separators.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { isEnglishOnlyKey, languageInfo, LANGUAGES, pluralBase, type LanguageCode } from './languages';
import { CatalogSet, type Catalog } from './translate';

const DIR = join(__dirname, '..', '..', '..', 'resources', 'i18n');
const load = (code: LanguageCode): Catalog => JSON.parse(readFileSync(join(DIR, `${code}.json`), 'utf8')) as Catalog;
const set = new CatalogSet(Object.fromEntries(LANGUAGES.map((l) => [l.code, load(l.code)])));
const en = load('en');

// Nouns a count stands before in English; such a text needs its singular form too.
const COUNTED = /(?<!–|than )\{count\} (?:\w+ )?(?:photos|frames|spreads|notes|files|copies|photographs|warnings|pages|steps)\b/;

describe('counted texts', () => {
  it('are written with plural forms wherever English puts a count before a noun', () => {
    const plain = Object.entries(en)
      .filter(([key, text]) => pluralBase(key) === null && COUNTED.test(text))
      .map(([key, text]) => `${key}: ${text}`);
    expect(plain).toEqual([]);
  });

  it.each<[LanguageCode, number, string]>([
    ['en', 1, '1 photo stays outside the album.'],
    ['en', 3, '3 photos stay outside the album.'],
    ['de', 1, '1 Foto bleibt außerhalb des Albums.'],
    ['de', 1200, '1.200 Fotos bleiben außerhalb des Albums.'],
    ['es', 1, '1 foto queda fuera del álbum.'],
    ['fr', 1, '1 photo reste hors de l’album.'],
    ['fr', 0, '0 photo reste hors de l’album.'],
    ['fr', 2, '2 photos restent hors de l’album.'],
    ['ru', 21, 'Вне альбома остаются фото: 21.'],
    ['tr', 1, '1 fotoğraf albümün dışında kalıyor.'],
  ])('%s, %d: the form its plural rules pick', (language, count, text) => {
    expect(set.translateIn(language, 'autoflow.preview.outside', { count })).toBe(text);
  });

  it.each<[LanguageCode, number, string]>([
    ['en', 1, '1 frame in 1.0 s'],
    ['de', 1, '1 Bild in 1,0 s'],
    ['de', 4, '4 Bilder in 1,0 s'],
    ['ru', 2, '2 кадра за 1,0 с'],
    ['ru', 5, '5 кадров за 1,0 с'],
    ['ru', 21, '21 кадр за 1,0 с'],
    ['fr', 3, '3 images en 1,0 s'],
  ])('%s, a series of %d frames in one second', (language, count, text) => {
    const tag = LANGUAGES.find((l) => l.code === language)!.tag;
    const seconds = new Intl.NumberFormat(tag, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(1);
    expect(set.translateIn(language, 'cull.rail.seriesMeta', { count, seconds }).replace(/\u00a0/g, ' ')).toBe(text);
  });
});

// The plural categories each catalog writes forms for; Turkish counts with one form.
const CATEGORIES: Readonly<Record<LanguageCode, readonly string[]>> = {
  en: ['one', 'other'],
  tr: ['other'],
  es: ['one', 'other'],
  ru: ['one', 'few', 'many', 'other'],
  de: ['one', 'other'],
  fr: ['one', 'other'],
};
const catalogs = Object.fromEntries(LANGUAGES.map((l) => [l.code, load(l.code)])) as Record<LanguageCode, Catalog>;

// A number English puts before a noun it inflects, directly or as "{done} of {total} photos";
// the end of a range, a bound ("up to {max}") or a quota ("/ {max}") is no count.
const NOUN = String.raw`(?:[Pp]hotos?|[Ss]preads?|[Ff]rames?|pages?|notes?|files?|characters?|galler(?:y|ies)|faces?|minutes?|[Dd]ays?|chapters?|folders?|names?|warnings?|[Ss]econds?|sheets?|cop(?:y|ies)|photographs?|suggestions?|elements?|images?|items?|shoots?|parts?|notices?|[Ss]teps?|[Ee]rrors?|subjects?|slides?)`;
const COUNT_PLACE = new RegExp(
  String.raw`(?<!–)(?<!than )(?<![Uu]p to )(?<!at most )(?<!/ )\{(\w+)\}(?: of \{(\w+)\})?\s+(?:(?!with |per )[a-z]+ )?${NOUN}\b`,
  'g',
);

// Placeholders that stand for a word ("Text element"), not a number.
const WORD_PLACES = new Set(['kind']);

/** The placeholders through which an English text counts something. */
function countedPlaces(text: string): string[] {
  const places = [...text.matchAll(COUNT_PLACE)].map((m) => (m[2] ?? m[1]) as string);
  return [...new Set(places.filter((p) => !WORD_PLACES.has(p)))];
}

/** The texts of `key` in a catalog: the bare key and each of its plural forms. */
function textsOf(catalog: Catalog, key: string): string[] {
  return ['', '_one', '_few', '_many', '_other'].map((s) => catalog[key + s]).filter((t): t is string => t !== undefined);
}

/**
 * Every counted place of every English text, with what is wrong with it in `catalog`'s
 * language: no plural forms, a form without its number, or forms the text never uses.
 */
function countFaults(english: Catalog, catalog: Catalog, language: LanguageCode): string[] {
  const faults: string[] = [];
  const seen = new Set<string>();
  for (const [entry, text] of Object.entries(english)) {
    const base = pluralBase(entry);
    const key = base ?? entry;
    if (seen.has(key) || (base !== null && !entry.endsWith('_other') && `${key}_other` in english)) continue;
    seen.add(key);
    const places = countedPlaces(text);
    // Whole-text forms follow the count the caller passes; they carry one counted place.
    const wholeText = base !== null;
    for (const place of places) {
      if (wholeText && (place === 'count' || places.length === 1)) continue;
      if (language !== 'en' && languageInfo(language)?.beta && isEnglishOnlyKey(key)) continue;
      const mine = textsOf(catalog, key);
      if (mine.length === 0) continue;
      const sub = `${key}.${place}`;
      for (const category of CATEGORIES[language]) {
        const form = catalog[`${sub}_${category}`];
        if (form === undefined) faults.push(`${language}: ${sub}_${category} missing`);
        else if (!form.includes(`{${place}}`)) faults.push(`${language}: ${sub}_${category} lacks {${place}}`);
      }
      const other = catalog[`${sub}_other`];
      if (other !== undefined && mine.some((t) => !t.includes(other))) faults.push(`${language}: ${key} does not hold "${other}"`);
    }
  }
  return faults;
}

describe('texts counting through other placeholders', () => {
  it('are found in a fixture, with each fault named', () => {
    const english: Catalog = {
      'a.row': '{photos} photos · {notes} notes',
      'a.row.photos_one': '{photos} photo',
      'a.row.photos_other': '{photos} photos',
      'a.quota': 'Up to {max} characters, {min}–{max} spreads',
      'a.of': '{done} of {total} copies',
    };
    expect(countFaults(english, english, 'en')).toEqual([
      'en: a.row.notes_one missing',
      'en: a.row.notes_other missing',
      'en: a.of.total_one missing',
      'en: a.of.total_other missing',
    ]);
    const russian: Catalog = {
      'a.row': 'фото: {photos} · заметки: {notes}',
      'a.row.photos_one': '{photos}',
      'a.row.photos_few': '{photos}',
      'a.row.photos_many': 'фото',
      'a.row.photos_other': '{photos} фото',
      'a.of': '{done} из {total}',
    };
    expect(countFaults({ ...english, 'a.of': 'Done' }, russian, 'ru')).toEqual([
      'ru: a.row.photos_many lacks {photos}',
      'ru: a.row does not hold "{photos} фото"',
      'ru: a.row.notes_one missing',
      'ru: a.row.notes_few missing',
      'ru: a.row.notes_many missing',
      'ru: a.row.notes_other missing',
    ]);
  });

  it.each(LANGUAGES.map((l) => l.code))('have the plural forms %s needs, in the place they stand for', (language) => {
    expect(countFaults(en, catalogs[language], language)).toEqual([]);
  });

  // Two counts in one text, a count after "of", and a count named `count` without whole-text forms.
  it.each<[LanguageCode, string, Record<string, number>, string]>([
    ['en', 'galleries.row.newSelection', { photos: 1, notes: 2 }, 'New selection: 1 photo · 2 notes'],
    ['en', 'galleries.row.newSelection', { photos: 5, notes: 21 }, 'New selection: 5 photos · 21 notes'],
    ['en', 'gallery.status.uploadedValue', { done: 0, total: 1 }, 'Uploaded · 0 of 1 photo'],
    ['en', 'autoflow.done', { spreads: 21, unused: 1 }, 'The album has 21 spreads; 1 photo stays unused.'],
    ['en', 'autoflow.fit.stay', { count: 1 }, 'Stay at 1 Spread'],
    ['de', 'galleries.row.newSelection', { photos: 1, notes: 5 }, 'Neue Auswahl: 1 Foto · 5 Notizen'],
    ['de', 'galleries.row.newSelection', { photos: 21, notes: 1 }, 'Neue Auswahl: 21 Fotos · 1 Notiz'],
    ['de', 'autoflow.done', { spreads: 1, unused: 2 }, 'Das Album hat 1 Doppelseite; 2 Fotos bleiben unbenutzt.'],
    ['de', 'autoflow.done', { spreads: 2, unused: 1 }, 'Das Album hat 2 Doppelseiten; 1 Foto bleibt unbenutzt.'],
    ['de', 'gallery.status.uploadedValue', { done: 1200, total: 2400 }, 'Hochgeladen · 1.200 von 2.400 Fotos'],
    ['fr', 'galleries.row.newSelection', { photos: 1, notes: 2 }, 'Nouvelle sélection : 1 photo · 2 notes'],
    ['fr', 'autoflow.done', { spreads: 21, unused: 1 }, 'L’album compte 21 doubles pages ; 1 photo reste inutilisée.'],
    ['fr', 'autoflow.fit.stay', { count: 5 }, 'Rester à 5 doubles pages'],
    ['ru', 'galleries.row.newSelection', { photos: 1, notes: 1 }, 'Новый выбор: 1 фото · 1 заметка'],
    ['ru', 'galleries.row.newSelection', { photos: 2, notes: 2 }, 'Новый выбор: 2 фото · 2 заметки'],
    ['ru', 'galleries.row.newSelection', { photos: 5, notes: 5 }, 'Новый выбор: 5 фото · 5 заметок'],
    ['ru', 'galleries.row.newSelection', { photos: 21, notes: 21 }, 'Новый выбор: 21 фото · 21 заметка'],
    ['ru', 'autoflow.fit.stay', { count: 1 }, 'Оставить 1 разворот'],
    ['ru', 'autoflow.fit.stay', { count: 2 }, 'Оставить 2 разворота'],
    ['ru', 'autoflow.fit.stay', { count: 5 }, 'Оставить 5 разворотов'],
    ['ru', 'autoflow.fit.stay', { count: 21 }, 'Оставить 21 разворот'],
    ['ru', 'layout.showing', { shown: 1, total: 21 }, 'Показано 1 из 21 варианта'],
    ['ru', 'layout.showing', { shown: 2, total: 5 }, 'Показано 2 из 5 вариантов'],
    ['tr', 'galleries.row.newSelection', { photos: 1, notes: 21 }, 'Yeni seçim: 1 fotoğraf · 21 not'],
    // Words that agree with a count although English shows no sign of it.
    ['en', 'home.cull.rowInProgress', { frames: 1, reviewed: 0 }, '1 frame · 0 reviewed'],
    ['de', 'home.cull.rowInProgress', { frames: 1, reviewed: 0 }, '1 Bild · 0 gesichtet'],
    ['fr', 'home.cull.rowInProgress', { frames: 1, reviewed: 0 }, '1 vue · 0 examinée'],
    ['fr', 'home.cull.rowInProgress', { frames: 5, reviewed: 2 }, '5 vues · 2 examinées'],
    ['es', 'home.cull.rowDone', { frames: 3, picked: 1 }, '3 fotos · 1 elegida'],
    ['fr', 'project.relink.previewFound', { found: 1, total: 5 }, '1 photo trouvée sur 5 dans le nouveau dossier'],
    ['fr', 'project.relink.previewFound', { found: 2, total: 5 }, '2 photos trouvées sur 5 dans le nouveau dossier'],
    ['es', 'project.relink.previewFound', { found: 1, total: 1 }, '1 foto encontrada de 1 en la carpeta nueva'],
    ['fr', 'autoflow.hand.selected', { count: 1 }, '1 sélectionnée'],
    ['fr', 'autoflow.count.best', { count: 1 }, 'La meilleure'],
    ['es', 'autoflow.count.best', { count: 4 }, 'Las 4 mejores'],
    ['es', 'export.progress', { completed: 1, total: 3 }, 'Exportado 1 de 3'],
    ['es', 'project.relink.result', { count: 5, missing: 1 }, '5 fotos vinculadas, 1 sigue faltando.'],
    ['fr', 'project.relink.result', { count: 1, missing: 2 }, '1 photo reliée, 2 toujours introuvables.'],
    ['de', 'project.relink.result', { count: 2, missing: 1 }, '2 Fotos neu verknüpft, 1 fehlt noch.'],
    ['fr', 'shoots.row.partAnalysed', { count: 0, frames: 1, pending: 1 }, '0 sur 1 vue · 1 non analysée'],
    ['fr', 'shoots.row.partAnalysed', { count: 2, frames: 8, pending: 6 }, '2 sur 8 vues · 6 non analysées'],
  ])('%s %s %o reads "%s"', (language, key, params, text) => {
    expect(set.translateIn(language, key, params).replace(/\u00a0/g, ' ')).toBe(text);
  });

  it('never take a form from English into another language', () => {
    const own = new CatalogSet({
      en: { 'a.row': '{n} photos', 'a.row.n_one': '{n} photo', 'a.row.n_other': '{n} photos' },
      de: { 'a.row': '{n} Fotos' },
    });
    expect(own.translateIn('de', 'a.row', { n: 1 })).toBe('1 Fotos');
    expect(own.translateIn('en', 'a.row', { n: 1 })).toBe('1 photo');
    expect(own.translateIn('de', 'a.other', { n: 1 })).toBe('a.other');
  });
});

// Where a language marks the number on the words that follow a count although English does not
// ("{count} sélectionnées", "{count} no leídos", "{count} не прочитаны"): the marks of a plural
// word, the words that carry no number of their own, and the words before a bound, which is no
// count ("jusqu’à {max} caractères"). German participles and Turkish words after a number do not
// change; their counted nouns follow English and are checked above.
interface Agreement {
  plural: RegExp;
  invariable: RegExp;
  transparent: RegExp;
  bound: RegExp;
  boundAfter?: RegExp;
}
const AGREEMENT: Partial<Record<LanguageCode, Agreement>> = {
  fr: {
    plural: /^[\p{Ll}’'-]{2,}[sx]$/u,
    invariable:
      /^(?:dans|sous|plus|moins|très|après|depuis|vers|pas|jamais|toujours|puis|mais|alors|des|les|ses|leurs|aux|chez|lors|parmi|hors|sans)$/u,
    transparent: /^(?:\p{Lu}{2,}|non|trop|déjà|encore|toujours)$/u,
    bound: /(?:jusqu’à|à|au plus|au moins|plus de|moins de|limite de|–)\s*$/iu,
    boundAfter: /^[ \u00a0]+au plus\b/u,
  },
  es: {
    plural: /^\p{Ll}{2,}s$/u,
    invariable: /^(?:más|menos|tras|después|antes|las|los|sus|además|jamás|mientras|pues|entonces)$/u,
    transparent: /^(?:\p{Lu}{2,}|no|demasiado|ya|aún)$/u,
    bound: /(?:hasta|a|máximo|como mucho|al menos|más de|menos de|límite de|–)\s*$/iu,
  },
  ru: {
    // Plural adjectives and participles, full and short.
    plural: /^\p{Ll}{2,}(?:ые|ие|ых|их|ыми|ими|ны|ты)$/u,
    invariable: /^$/u,
    // A particle or an adverb between the number and the word it counts.
    transparent: /^(?:\p{Lu}{2,}|не|уже|ещё|слишком|\p{Ll}+ски)$/u,
    bound: /(?:до|больше|меньше|–)\s*$/iu,
  },
};

const AGREE_PLACE = /\{(\w+)\}(?:[ \u00a0]?\/[ \u00a0]?\{(\w+)\})?/g;

/**
 * The counts of `catalog`'s texts that a word after them agrees with, where the text has no
 * forms for that count: neither whole-text forms chosen by `count` nor "key.place" forms.
 * `{a} / {n} word` agrees with {a} unless English shows the word as the noun of a quota.
 */
function agreementFaults(english: Catalog, catalog: Catalog, language: LanguageCode): string[] {
  const rules = AGREEMENT[language];
  if (!rules) return [];
  const faults: string[] = [];
  for (const [entry, text] of Object.entries(catalog)) {
    const base = pluralBase(entry);
    const key = base ?? entry;
    // The forms of a place ("key.place_one") are the words themselves.
    const parent = /^(.*)\.(\w+)$/.exec(key);
    if (parent && base !== null && textsOf(catalog, parent[1] as string).some((t) => t.includes(`{${parent[2]}}`))) continue;
    const englishText = textsOf(english, key).join(' ');
    const agreeing: [string, string][] = [];
    for (const m of text.matchAll(AGREE_PLACE)) {
      const [place, quota] = [m[1] as string, m[2]];
      if (rules.bound.test(text.slice(0, m.index))) continue;
      // The first word straight after the number that is not transparent.
      const next = /[ \u00a0]+([^\s,.;:!?()«»“”/{}]+)/uy;
      next.lastIndex = m.index + m[0].length;
      let word: string | undefined;
      for (let w = next.exec(text); w; w = next.exec(text)) {
        word = w[1] as string;
        if (!rules.transparent.test(word)) break;
        word = undefined;
      }
      if (word === undefined || !rules.plural.test(word) || rules.invariable.test(word)) continue;
      if (rules.boundAfter?.test(text.slice(next.lastIndex))) continue;
      if (quota !== undefined && new RegExp(String.raw`/ \{${quota}\} ${NOUN}`).test(englishText)) continue;
      agreeing.push([place, word]);
    }
    for (const [place, word] of agreeing) {
      // Whole-text forms follow the count the caller passes, which stands for the one counted place.
      if (base !== null && (place === 'count' || agreeing.length === 1)) continue;
      if (catalog[`${key}.${place}_other`] !== undefined) continue;
      faults.push(`${language}: ${entry} {${place}} ${word}`);
    }
  }
  return faults;
}

describe('words that agree with a count English leaves unmarked', () => {
  it('are found in a fixture', () => {
    const english: Catalog = {
      'a.sel': '{count} selected',
      'a.pro': '{a} / {n} approved',
      'a.quota': '{count} / {max} characters',
      'a.named': '{name} in {folder}',
      'a.up': 'Up to {max} characters',
      'a.row': '{found} photos of {total}',
      'a.row.total_one': '{total}',
      'a.row.total_other': '{total}',
    };
    const french: Catalog = {
      'a.sel': '{count} sélectionnées',
      'a.pro': '{a} / {n} validées',
      'a.quota': '{count} / {max} caractères',
      'a.named': '{name} dans {folder}',
      'a.up': 'Jusqu’à {max} caractères',
      'a.row': '{found} photos sur {total}',
    };
    expect(agreementFaults(english, french, 'fr')).toEqual([
      'fr: a.sel {count} sélectionnées',
      'fr: a.pro {a} validées',
      'fr: a.row {found} photos',
    ]);
    const russian: Catalog = { 'a.sel': '{count} не прочитаны', 'a.named': 'Corvane {name} готов' };
    expect(agreementFaults(english, russian, 'ru')).toEqual(['ru: a.sel {count} прочитаны']);
    const fixed: Catalog = { ...french, 'a.sel_one': '{count} sélectionnée', 'a.sel_other': '{count} sélectionnées' };
    delete (fixed as Record<string, string>)['a.sel'];
    expect(agreementFaults(english, fixed, 'fr')).not.toContain('fr: a.sel_one {count} sélectionnée');
  });

  it.each(LANGUAGES.map((l) => l.code))('have forms for that count in %s', (language) => {
    expect(agreementFaults(en, catalogs[language], language)).toEqual([]);
  });
});
