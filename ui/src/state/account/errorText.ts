// The account error text rule: an "account." code and its detail become one sentence.
import { hasTranslation, t } from '../../i18n';

export function accountErrorSentence(code: string | null | undefined, detail?: string | null): string | null {
  if (!code) return null;
  const rest = code.startsWith('account.') ? code.slice('account.'.length) : code;
  const own = `account.error.${rest}`;
  if (hasTranslation(own)) return t(own);
  const gallery = `gallery.error.server.${rest.startsWith('server.') ? rest.slice('server.'.length) : rest}`;
  if (hasTranslation(gallery)) return t(gallery);
  return t('account.error.failed', { detail: detail ?? code });
}
