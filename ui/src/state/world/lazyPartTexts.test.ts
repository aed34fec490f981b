import { describe, expect, it, vi } from 'vitest';

// As a build starts the page: English holds only the first frame's texts until the whole of it
// has come (the modules imported after resetModules are fresh ones that start from this mock).
vi.mock('../../i18n/startingEnglish', () => ({
  STARTING_ENGLISH: { 'shell.pillar.album': 'Album' },
  STARTING_ENGLISH_IS_WHOLE: false,
}));

describe('a part on a page that starts with the first frame’s English', () => {
  it('counts a part as loaded only once the whole of English is there', async () => {
    vi.resetModules();
    const runtime = await import('../../i18n');
    const parts = await import('./lazyPart');
    const part = parts.lazyPart(
      'test-part',
      () => Promise.resolve({ name: 'part' }),
      () => undefined,
    );
    const textsWhenLoaded = part.load().then(() => runtime.t('welcome.menuEntry'));
    expect(part.loaded()).toBeUndefined();
    await expect(textsWhenLoaded).resolves.toBe('Home');
    expect(part.loaded()).toEqual({ name: 'part' });
  });
});
