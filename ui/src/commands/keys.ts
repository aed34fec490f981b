// The keyboard vocabulary: one normalisation of key events, chord parsing and matching,
// and the display form of a chord.
import { t } from '../i18n';

export type Platform = 'mac' | 'linux';

/** The platform the interface runs on. This build targets Linux desktops. */
export const PLATFORM: Platform = 'linux';

export interface ParsedChord {
  key: string;
  meta: boolean;
  shift: boolean;
  alt: boolean;
  ctrl: boolean;
}

export interface KeyEventLike {
  key?: string;
  code?: string;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
  ctrlKey?: boolean;
  repeat?: boolean;
  target?: EventTarget | null;
  defaultPrevented?: boolean;
}

const LETTER_OR_DIGIT = /^[a-z0-9]$/;

/**
 * The key an event stands for. Letters and digits are read through their base character, or
 * through the physical key when the typed character is something else (Alt+S typing "ß").
 */
export function normaliseKey(event: KeyEventLike): string {
  const key = typeof event.key === 'string' ? event.key : '';
  if ([...key].length === 1) {
    const base = [...key.normalize('NFD')][0]?.toLowerCase() ?? '';
    if (LETTER_OR_DIGIT.test(base)) return base;
  }
  const code = event.code ?? '';
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if ([...key].length === 1) return key.toLowerCase();
  return key;
}

/**
 * The unshifted character of a punctuation key on the reference layout. Shift+Ctrl+] reports
 * "}" as its key on most layouts, so chords that pair Shift with punctuation also accept the
 * physical key.
 */
const PUNCTUATION_CODES: Record<string, string> = {
  BracketLeft: '[',
  BracketRight: ']',
  Equal: '=',
  Minus: '-',
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Backquote: '`',
};

export function parseChord(chord: string): ParsedChord {
  const parts = chord.split('+');
  // "Ctrl++" style chords do not occur; a trailing empty part means the key is "+".
  let key = parts.pop() ?? '';
  if (key === '' && parts.length > 0 && parts[parts.length - 1] === '') {
    parts.pop();
    key = '+';
  }
  const parsed: ParsedChord = { key: [...key].length === 1 ? key.toLowerCase() : key, meta: false, shift: false, alt: false, ctrl: false };
  for (const raw of parts) {
    const part = raw.trim().toLowerCase();
    if (part === 'cmd' || part === 'meta') parsed.meta = true;
    else if (part === 'shift') parsed.shift = true;
    else if (part === 'alt' || part === 'option') parsed.alt = true;
    else if (part === 'ctrl') parsed.ctrl = true;
  }
  return parsed;
}

/** Whether a chord text is one single chord (no alternatives, ranges or pairs). */
export function isSingleChord(chord: string): boolean {
  return !chord.includes(' · ') && !chord.includes(' – ') && !chord.includes(' / ') && !/[←→]/.test(chord);
}

export function eventMatchesChord(event: KeyEventLike, chord: string): boolean {
  if (!isSingleChord(chord)) return false;
  const parsed = parseChord(chord);
  if (
    Boolean(event.metaKey) !== parsed.meta ||
    Boolean(event.shiftKey) !== parsed.shift ||
    Boolean(event.altKey) !== parsed.alt ||
    Boolean(event.ctrlKey) !== parsed.ctrl
  ) {
    return false;
  }
  const key = normaliseKey(event);
  if (key === parsed.key) return true;
  if (parsed.key === 'Space' && event.key === ' ') return true;
  if (parsed.shift && event.code && PUNCTUATION_CODES[event.code] === parsed.key) return true;
  return false;
}

const MAC_KEYS: Record<string, string> = {
  Backspace: '⌫',
  Escape: 'Esc',
  Enter: '↩',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
};
const MAC_MODIFIERS: Record<string, string> = { shift: '⇧', cmd: '⌘', meta: '⌘', alt: '⌥', option: '⌥', ctrl: '⌃' };
// Arrows and Escape read better as signs on every platform.
const LINUX_KEYS: Record<string, string> = {
  Escape: 'Esc',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
};

function displaySingle(chord: string, platform: Platform, spaceLabel: string): string {
  if (!isSingleChord(chord) || chord.length === 0) return chord;
  const parts = chord.split('+');
  const key = parts.pop() ?? '';
  if (platform === 'mac') {
    const mods = parts.map((p) => MAC_MODIFIERS[p.trim().toLowerCase()] ?? p).join('');
    const shownKey = MAC_KEYS[key] ?? (key === 'Space' ? spaceLabel : [...key].length === 1 ? key.toUpperCase() : key);
    return mods + shownKey;
  }
  // Modifiers by the names this language's keyboards print on them (Strg and Umschalt in German).
  const mods = parts.map((p) => {
    const name = p.trim().toLowerCase();
    if (name === 'cmd' || name === 'meta' || name === 'ctrl') return t('keys.ctrl');
    if (name === 'shift') return t('keys.shift');
    return p;
  });
  const shownKey = LINUX_KEYS[key] ?? (key === 'Space' ? spaceLabel : key);
  return [...mods, shownKey].join(' + ');
}

/** The form of a chord text shown to the user; alternatives are converted one by one. */
export function displayChord(chord: string, platform: Platform = PLATFORM, spaceLabel = 'Space'): string {
  return chord
    .split(' · ')
    .map((alt) => displaySingle(alt, platform, spaceLabel))
    .join(' · ');
}

const TEXT_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

/** Whether key presses aimed at this target belong to a text field. */
export function isTextInput(target: EventTarget | null | undefined): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  if (TEXT_TAGS.has(el.tagName)) return true;
  if (el.isContentEditable) return true;
  const editable = el.getAttribute?.('contenteditable');
  if (editable !== null && editable !== undefined && editable !== 'false') return true;
  return Boolean(el.closest?.('[contenteditable=""],[contenteditable="true"],[contenteditable="plaintext-only"]'));
}
