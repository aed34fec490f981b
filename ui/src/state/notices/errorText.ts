import { t } from '../../i18n';

export interface ErrorText {
  /** A translated sentence for the error. */
  text: string;
  /** The raw error text, trimmed (empty when there is none). */
  detail: string;
}

// A lower-case code with optional dotted parts, at the start of the text.
const LEADING_CODE = /^[a-z][a-z0-9_]*(?:\.[a-z0-9_]+)*/;

/** The raw text an error carries, trimmed (a reply string, an Error's or a record's message). */
export function detailOf(error: unknown): string {
  if (typeof error === 'string') return error.trim();
  if (error instanceof Error) return error.message.trim();
  if (error && typeof error === 'object') {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string') return message.trim();
  }
  return '';
}

/** The leading code of an error text when it is followed by a colon or is the whole text. */
export function leadingErrorCode(detail: string): string | null {
  const match = LEADING_CODE.exec(detail);
  if (!match) return null;
  const code = match[0];
  const rest = detail.slice(code.length);
  return rest === '' || rest.startsWith(':') ? code : null;
}

/** The catalog keys tried for one error code, in order. */
export function errorKeysForCode(code: string): string[] {
  const keys = [`error.${code}`];
  const dot = code.indexOf('.');
  if (dot > 0) keys.push(`${code.slice(0, dot)}.error.${code.slice(dot + 1)}`);
  return keys;
}

/**
 * Turns any error from the native side (a "code: detail" text, an Error, a record with
 * `code` and `message`) into a translated sentence and its raw detail. `translate` is the
 * catalog lookup (the current language's by default).
 */
export function errorText(error: unknown, translate: (key: string) => string = t): ErrorText {
  const detail = detailOf(error);
  const candidates: string[] = [];
  if (error && typeof error === 'object') {
    const code = (error as { code?: unknown }).code;
    if (typeof code === 'string' && code !== '') candidates.push(code);
  }
  const leading = leadingErrorCode(detail);
  if (leading) candidates.push(leading);
  for (const code of candidates) {
    for (const key of errorKeysForCode(code)) {
      const text = translate(key);
      if (text !== key) return { text, detail };
    }
  }
  return { text: translate('error.internal'), detail };
}

/** A short random code (six characters of base 36, upper case) naming one failure. */
export function newErrorCode(): string {
  let code = '';
  while (code.length < 6) code += Math.random().toString(36).slice(2);
  return code.slice(0, 6).toUpperCase();
}

/** The message a flow shows for a failure: the raw detail, else the translated sentence. */
export function failureMessage(error: unknown): string {
  const { text, detail } = errorText(error);
  return detail || text;
}
