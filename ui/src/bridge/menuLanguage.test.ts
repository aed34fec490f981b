import { afterEach, describe, expect, it, vi } from 'vitest';
import { getLanguage, setLanguage, subscribeLanguage } from '../i18n';
import { installFakeBridge } from '.';

describe('menu language', () => {
  afterEach(() => {
    setLanguage('en');
  });

  it('notifies once per change, writes the page language and tells the native menu', async () => {
    const fake = installFakeBridge().handle('sync_menu_language', null);
    const listener = vi.fn();
    const unsubscribe = subscribeLanguage(listener);
    setLanguage('tr');
    setLanguage('tr');
    expect(listener).toHaveBeenCalledTimes(1);
    expect(document.documentElement.lang).toBe('tr');
    await vi.waitFor(() => expect(fake.callsOf('sync_menu_language')).toEqual([{ cmd: 'sync_menu_language', args: { language: 'tr' } }]));
    unsubscribe();
    fake.uninstall();
  });

  it('ignores a failing menu sync', async () => {
    const fake = installFakeBridge().fail('sync_menu_language', 'menu.unavailable: no menu');
    setLanguage('fr');
    await vi.waitFor(() => expect(fake.callsOf('sync_menu_language')).toHaveLength(1));
    expect(getLanguage()).toBe('fr');
    fake.uninstall();
  });
});
