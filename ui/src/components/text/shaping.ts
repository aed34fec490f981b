// The shaping client: the editor never breaks or positions album text itself; it asks the
// native layout (shape_text_cmd) and draws the lines it gets. Results are cached (128, least
// recently used), requests in flight are shared, and the hook waits 100 ms of quiet.
import { useEffect, useState } from 'react';
import { invoke, isInShell, type ShapedTextMm, type TextStyleMm } from '../../bridge';
import { typesettingLanguage } from './fonts';

export interface ShapingRequest {
  content: string;
  style: Record<string, unknown>;
  boxWidthMm: number;
  boxHeightMm: number;
  language?: string | null;
}

export class TextShapingError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = 'TextShapingError';
  }
}

export const SHAPING_NEEDS_SHELL = 'Text shaping requires the Corvane desktop runtime.';
const CACHE_SIZE = 128;
const cache = new Map<string, ShapedTextMm>();
const pending = new Map<string, Promise<ShapedTextMm>>();

/** The cache key: the colour is left out, so a colour change reuses the shaped text. */
export function shapingKey(r: ShapingRequest): string {
  const s = r.style;
  return JSON.stringify([
    r.content,
    s.fontFamilyId,
    s.fontSizePt,
    s.lineHeight,
    s.letterSpacingEm,
    s.align,
    s.weight,
    s.italic,
    s.underline,
    r.boxWidthMm,
    r.boxHeightMm,
    r.language ?? null,
  ]);
}

export function cachedShape(request: ShapingRequest): ShapedTextMm | undefined {
  const key = shapingKey(request);
  const hit = cache.get(key);
  if (hit) {
    cache.delete(key);
    cache.set(key, hit);
  }
  return hit;
}

/** Splits a native error reply at its first colon: the code before it, the whole text as message. */
export function shapingErrorFrom(reply: unknown): TextShapingError {
  const text = reply instanceof Error ? reply.message : String(reply);
  const colon = text.indexOf(':');
  return new TextShapingError(colon > 0 ? text.slice(0, colon) : 'text_shaping_failed', text);
}

export function shapeText(request: ShapingRequest): Promise<ShapedTextMm> {
  if (!isInShell()) return Promise.reject(new TextShapingError('desktop_runtime_required', SHAPING_NEEDS_SHELL));
  const hit = cachedShape(request);
  if (hit) return Promise.resolve(hit);
  const key = shapingKey(request);
  const inFlight = pending.get(key);
  if (inFlight) return inFlight;
  const call = invoke('shape_text_cmd', {
    content: request.content,
    style: request.style as unknown as TextStyleMm,
    boxWidthMm: request.boxWidthMm,
    boxHeightMm: request.boxHeightMm,
    language: (request.language ?? null) as string | undefined,
  })
    .then((shaped) => {
      cache.set(key, shaped);
      if (cache.size > CACHE_SIZE) cache.delete(cache.keys().next().value as string);
      return shaped;
    })
    .catch((error: unknown) => {
      throw error instanceof TextShapingError ? error : shapingErrorFrom(error);
    })
    .finally(() => pending.delete(key));
  pending.set(key, call);
  return call;
}

/** Empties the cache; for tests. */
export function clearShapingCache(): void {
  cache.clear();
  pending.clear();
}

/** The previous result scaled when the new request differs only by a uniform scale (a text resized with its font). */
export function scaledPreview(
  previous: { request: ShapingRequest; shaped: ShapedTextMm } | null,
  next: ShapingRequest,
): ShapedTextMm | null {
  if (!previous) return null;
  const a = previous.request;
  const r = (next.style.fontSizePt as number) / (a.style.fontSizePt as number);
  if (!Number.isFinite(r) || r <= 0 || r === 1) return null;
  const strip = (q: ShapingRequest) => shapingKey({ ...q, style: { ...q.style, fontSizePt: 0 }, boxWidthMm: 0, boxHeightMm: 0 });
  if (strip(a) !== strip(next)) return null;
  if (Math.abs(a.boxWidthMm * r - next.boxWidthMm) > 0.002 || Math.abs(a.boxHeightMm * r - next.boxHeightMm) > 0.002) return null;
  const s = previous.shaped;
  return {
    ...s,
    totalHeightMm: s.totalHeightMm * r,
    lines: s.lines.map((l) => ({
      ...l,
      xMm: l.xMm * r,
      baselineYMm: l.baselineYMm * r,
      advanceWidthMm: l.advanceWidthMm * r,
      inkWidthMm: l.inkWidthMm * r,
    })),
  };
}

export const QUIET_MS = 100;

/** The shaped text of a request that may change on every render: cached at once, else after 100 ms of quiet. */
export function useShapedText(request: ShapingRequest | null): {
  shaped: ShapedTextMm | null;
  loading: boolean;
  error: TextShapingError | null;
} {
  const full = request ? { ...request, language: request.language ?? typesettingLanguage() } : null;
  const key = full ? shapingKey(full) : null;
  const hit = full ? cachedShape(full) : undefined;
  const [answer, setAnswer] = useState<{ key: string | null; shaped: ShapedTextMm | null; error: TextShapingError | null }>({
    key: null,
    shaped: null,
    error: null,
  });
  // The last result shown, kept across request changes so the old lines stay while a new one is pending.
  const [shown, setShown] = useState<{ key: string; request: ShapingRequest; shaped: ShapedTextMm } | null>(null);
  const current = hit ?? (answer.key === key ? answer.shaped : null);
  if (full && key && current && shown?.key !== key) setShown({ key, request: full, shaped: current });
  useEffect(() => {
    if (!full || !key || hit) return;
    let alive = true;
    const timer = setTimeout(() => {
      shapeText(full).then(
        (shaped) => alive && setAnswer({ key, shaped, error: null }),
        (error: unknown) =>
          alive && setAnswer({ key, shaped: null, error: error instanceof TextShapingError ? error : shapingErrorFrom(error) }),
      );
    }, QUIET_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
    // The key stands for the whole request.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, hit]);
  if (!full) return { shaped: null, loading: false, error: null };
  if (current) return { shaped: current, loading: false, error: null };
  if (answer.key === key) return { shaped: null, loading: false, error: answer.error };
  return { shaped: scaledPreview(shown, full) ?? shown?.shaped ?? null, loading: true, error: null };
}
