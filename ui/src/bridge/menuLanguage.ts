// The native menu speaks the interface language: it is told the language at start and on
// every switch; outside the shell the call is skipped, and a failure is ignored.
import { getLanguage, subscribeLanguage } from '../i18n';
import { invokeQuietly } from './core';

export function syncMenuLanguage(): Promise<unknown> {
  return invokeQuietly('sync_menu_language', { language: getLanguage() });
}

subscribeLanguage(() => void syncMenuLanguage());
