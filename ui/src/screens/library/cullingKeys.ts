// The culling keys of the grid and the large preview: 0–5 stars, 6–9 a colour label, P, X and
// U the flag. Keys are read through the shared key normalisation, so Shift+3 (typing "#") and
// other layouts still give the digit.
import { normaliseKey, type KeyEventLike } from '../../commands/keys';
import type { ColorLabel, MarkChange, MarkEntry } from '../../state/library/cullingStore';

const LABEL_KEYS: Record<string, ColorLabel> = { '6': 'red', '7': 'yellow', '8': 'green', '9': 'blue' };

/** The mark a culling key sets on the targets, or null for other keys. A label key removes the
 * label when every target already carries it. */
export function markForKey(event: string | KeyEventLike, targets: readonly MarkEntry[]): MarkChange | null {
  const key = typeof event === 'string' ? normaliseKey({ key: event }) : normaliseKey(event);
  if (/^[0-5]$/.test(key)) return { rating: Number(key) };
  const label = LABEL_KEYS[key];
  if (label) return { colorLabel: targets.length > 0 && targets.every((e) => e.colorLabel === label) ? null : label };
  if (key === 'p') return { flag: 'pick' };
  if (key === 'x') return { flag: 'reject' };
  if (key === 'u') return { flag: 'none' };
  return null;
}
