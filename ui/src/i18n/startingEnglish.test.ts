import { describe, expect, it, vi } from 'vitest';

// The page as a build starts it: English holds only the first frame's texts until the whole
// catalog has come. (The tests' shared set-up has the whole of English; the modules imported
// after resetModules are fresh ones that start from this mock.)
vi.mock('./startingEnglish', () => ({
  STARTING_ENGLISH: { 'shell.pillar.album': 'Album' },
  STARTING_ENGLISH_IS_WHOLE: false,
}));

async function freshRuntime() {
  vi.resetModules();
  return import('./runtime');
}

describe('a page that starts with the first frame’s English', () => {
  it('reads the texts it holds, and every other one once the whole of English has come', async () => {
    const runtime = await freshRuntime();
    const heard = vi.fn();
    runtime.subscribeLanguage(heard);
    expect(runtime.t('shell.pillar.album')).toBe('Album');
    expect(runtime.t('welcome.menuEntry')).toBe('welcome.menuEntry');
    expect(runtime.BUNDLED_CATALOGS.en).toEqual({ 'shell.pillar.album': 'Album' });

    await runtime.loadCatalog('en');
    expect(heard).toHaveBeenCalledTimes(1);
    expect(runtime.t('welcome.menuEntry')).toBe('Home');
    expect(runtime.t('album.dialog.pageCount.spreads', { count: 1 })).not.toContain('album.dialog');
    // A language that falls back on English falls back on all of it, also before its own catalog.
    expect(runtime.tIn('de', 'account.clientNotice.hint')).toBe(runtime.t('account.clientNotice.hint'));
    expect(runtime.t('account.clientNotice.hint')).not.toBe('account.clientNotice.hint');

    await runtime.loadCatalog('en');
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
