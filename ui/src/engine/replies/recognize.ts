// Telling a pasted client reply from any other pasted text, before the parser runs.

/** Twice the parser's text limit of 200 KiB: longer pastes are never replies. */
export const MAX_PASTE_CHARS = 409_600;
const SCAN_CHARS = 4000;
const HEADER = /^.{0,80}corvane\s+\S/imu;
const LABEL = /(?<![\p{L}\p{N}_])[AS]\d+-[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6}(?![\p{L}\p{N}_])/iu;

/** True when the text looks like a reply message: a header line naming the product and a label. */
export function looksLikeReply(text: string): boolean {
  if (text.length === 0 || text.length > MAX_PASTE_CHARS) return false;
  const head = text.slice(0, SCAN_CHARS).replace(/\r\n?|\u2028|\u2029|\u0085/g, '\n');
  return HEADER.test(head) && LABEL.test(head);
}

/** Runs of consecutive numbers written as first–last, joined by a comma and a space. */
export function formatRuns(numbers: readonly number[]): string {
  const sorted = [...new Set(numbers)].sort((a, b) => a - b);
  const parts: string[] = [];
  for (let i = 0; i < sorted.length;) {
    let j = i;
    while (j + 1 < sorted.length && sorted[j + 1] === sorted[j] + 1) j += 1;
    parts.push(i === j ? String(sorted[i]) : `${sorted[i]}\u2013${sorted[j]}`);
    i = j + 1;
  }
  return parts.join(', ');
}
