import { describe, expect, it } from 'vitest';
import { resolve } from 'node:path';
import type { Rollup } from 'vite';
import { firstFrameTexts, keysNamedIn } from '../../tools/firstFrameTexts';

const CATALOG = {
  'shell.pillar.cull': 'Cull',
  'shell.pillar.album': 'Album',
  'shell.pillars': 'Studios',
  'photos.count_one': '{count} photo',
  'photos.count_other': '{count} photos',
  'summary.text': '{pages} pages',
  'summary.text.pages_one': 'page',
  'summary.text.pages_other': 'pages',
  'error.io_error': 'The file could not be read.',
  'error.internal': 'Something went wrong.',
  'home.title': 'Home',
  'unused.key': 'Never named',
};

describe('the English texts a build starts with', () => {
  it.each([
    ['takes a key written as a string', `t("home.title")`, ['home.title']],
    ['takes its plural forms', `t('photos.count',{count:n})`, ['photos.count_one', 'photos.count_other']],
    [
      'takes the forms of its counted words',
      `t('summary.text',{pages:n})`,
      ['summary.text', 'summary.text.pages_one', 'summary.text.pages_other'],
    ],
    ['takes the keys under a template’s prefix', 't(`shell.pillar.${studio}`)', ['shell.pillar.cull', 'shell.pillar.album']],
    ['takes the keys under a joined prefix', `t("error."+code)`, ['error.io_error', 'error.internal']],
    ['leaves a key that is only a part of a written text', `x="shell.pillarsX";y="Done. "`, []],
    ['leaves a key named only in a comment', `/* home.title */ f()`, []],
  ])('%s', (_case, code, keys) => {
    expect(keysNamedIn(code, CATALOG).sort()).toEqual([...keys].sort());
  });

  it('replaces the starting texts of the chunk that holds them with what its code names', () => {
    const plugin = firstFrameTexts('/ui/src/i18n/startingEnglish.ts', resolve(process.cwd(), '..', 'resources', 'i18n', 'en.json'));
    const load = plugin.load as (id: string) => string | null;
    expect(load('/ui/src/other.ts')).toBeNull();
    const source = load('/ui/src/i18n/startingEnglish.ts') ?? '';
    expect(source).toContain('STARTING_ENGLISH_IS_WHOLE = false');

    // As a minifier may leave it: the mark in a template literal, beside the frame's own code.
    const mark = /JSON\.parse\(("[^"]+")\)/.exec(source)?.[1] ?? '';
    const code = `const s=JSON.parse(\`${JSON.parse(mark)}\`);h(t("welcome.menuEntry"),t(\`shell.pillar.\${p}\`));`;
    const chunk = {
      type: 'chunk',
      fileName: 'index.js',
      code,
      moduleIds: ['/ui/src/i18n/startingEnglish.ts'],
    } as unknown as Rollup.OutputChunk;
    const generate = plugin.generateBundle as (this: unknown, options: unknown, bundle: Rollup.OutputBundle) => void;
    generate.call({}, {}, { 'index.js': chunk });

    const texts = JSON.parse(JSON.parse(/JSON\.parse\(("(?:[^"\\]|\\.)*")\)/.exec(chunk.code)?.[1] ?? '""')) as Record<string, string>;
    expect(texts['welcome.menuEntry']).toBe('Home');
    expect(texts['shell.pillar.album']).toBe('Album');
    expect(Object.keys(texts).every((key) => key === 'welcome.menuEntry' || key.startsWith('shell.pillar.'))).toBe(true);

    // A chunk that lost the mark, or holds it twice, fails the build rather than starting empty.
    const twice = { ...chunk, code: `${code}${code}` } as Rollup.OutputChunk;
    expect(() => generate.call({}, {}, { 'index.js': twice })).toThrow(/2 times/);
  });
});
