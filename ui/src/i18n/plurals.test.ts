// Counted texts in each of the six languages: the catalogs' plural forms chosen by the
// language's own rules, and numbers written with the language's separators.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { LANGUAGES, pluralBase, type LanguageCode } from './languages';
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
