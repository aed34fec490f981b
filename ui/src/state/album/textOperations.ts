// Text editing operations of the active spread: add a text box, change its content, style
// and appearance, delete it. Each is one undo step (or joins the open typing transaction);
// a change that changes nothing records nothing.
import {
  clampTextStyle,
  DEFAULT_TEXT_STYLE,
  dissolveSingletonGroups,
  fail,
  freerPageRect,
  infoRoleText,
  lockupById,
  placeLockup,
  newTextBox,
  normalizeTextAppearance,
  ok,
  sizePreset,
  MIN_FRAME_SIDE_MM,
  TEXT_LIMITS,
  textElementFrom,
  type Result,
  type SpreadElement,
  type TextAppearance,
  type TextElement,
  type TextStyle,
} from '../../engine/album';
import { getLanguage, languageTag, t } from '../../i18n';
import { useAlbumDocument } from './documentStore';
import { activeSurface, editActiveSurface, lockRefusal, replaceSpreadElements } from './editPath';
import { newElementId } from './frameOperations';
import { photoSelection, textSelection } from './selection';

export const TEXT_MESSAGES = {
  notFound: 'Text element not found.',
  noSpread: 'No active spread.',
  spreadLocked: 'The spread is locked.',
} as const;

/** Inserts a typographic template on the freer page as one group, one step "Insert text lockup". */
export function insertLockup(lockupId: string): Result<string[] | undefined> {
  const state = useAlbumDocument.getState();
  const target = activeSurface();
  if (!target) return fail(TEXT_MESSAGES.noSpread);
  const spread = target.album.spreads[target.index];
  if (!spread) return fail(TEXT_MESSAGES.noSpread);
  if (spread.locked === true) return fail(TEXT_MESSAGES.spreadLocked);
  const lockup = lockupById(lockupId);
  if (!lockup) return fail(`Unknown lockup ${lockupId}.`);
  const locale = languageTag(getLanguage());
  const group = newElementId('group');
  const ids: string[] = [];
  const result = editActiveSurface<string[]>('Insert text lockup', (album, index, surface) => {
    const current = album.spreads[index];
    const top = Math.max(9, ...current.elements.map((e) => e.zIndex)) + 1;
    const texts = placeLockup(lockup, freerPageRect(current, surface), surface).map(({ line, style, box }, i) => {
      const id = newElementId(`text_${lockup.id}_${i}`);
      ids.push(id);
      const content = line.infoRole ? infoRoleText(state.album.info, line.infoRole, (key) => t(key), locale) : t(line.contentKey);
      return {
        ...textElementFrom({ id, ...box, content, style, zIndex: top + i, ...(line.infoRole ? { infoRole: line.infoRole } : {}) }),
        groupId: group,
      };
    });
    return ok({ album: replaceSpreadElements(album, index, [...current.elements, ...texts]), value: ids });
  });
  if (result.ok) {
    photoSelection.clearSelection();
    textSelection.selectAllTexts(ids, ids[0]);
  }
  return result;
}

export function addText(
  options: { at?: { xMm: number; yMm: number }; style?: TextStyle; open?: boolean } = {},
): Result<string | undefined> {
  const id = newElementId('text');
  const result = editActiveSurface<string>('Add text', (album, index, surface) => {
    const spread = album.spreads[index];
    const style = options.style ?? {
      ...DEFAULT_TEXT_STYLE,
      fontSizePt: sizePreset('title', surface.pageSizeMm.widthMm, surface.pageSizeMm.heightMm),
    };
    const box = newTextBox(surface, freerPageRect(spread, surface), style.fontSizePt as number, style.lineHeight as number, options.at);
    const text = textElementFrom({
      id,
      ...box,
      content: t('text.defaultContent'),
      style,
      zIndex: Math.max(10, Math.max(-1, ...spread.elements.map((e) => e.zIndex)) + 1),
    });
    return ok({ album: replaceSpreadElements(album, index, [...spread.elements, text]), value: id });
  });
  if (result.ok) {
    photoSelection.clearSelection();
    if (options.open === false) textSelection.selectText(id);
    else textSelection.beginInlineEdit(id, { selectAll: true });
  }
  return result;
}

function editText(id: string, label: string, change: (text: TextElement) => TextElement): Result<undefined> {
  const result = editActiveSurface(label, (album, index) => {
    const elements = album.spreads[index].elements;
    const at = elements.findIndex((e) => e.id === id && e.kind === 'text');
    if (at < 0) return fail(TEXT_MESSAGES.notFound);
    const text = elements[at] as TextElement;
    if (text.locked) return lockRefusal('layer-locked');
    const next = change(text);
    if (JSON.stringify(next) === JSON.stringify(text)) return ok({ album });
    const list: SpreadElement[] = elements.slice();
    list[at] = next;
    return ok({ album: replaceSpreadElements(album, index, list) });
  });
  return result.ok ? ok(undefined) : result;
}

/** Typed content; a text bound to album information stays as typed from then on. */
export function editTextContent(id: string, content: string): Result<undefined> {
  return editText(id, 'Edit text', (text) => {
    if (text.content === content) return text;
    const { infoRole: _bound, ...rest } = text;
    return { ...(rest as TextElement), content };
  });
}

export function editTextStyle(id: string, style: Partial<TextStyle>): Result<undefined> {
  const clean = clampTextStyle(style as Record<string, unknown>);
  return editText(id, 'Edit text style', (text) => ({ ...text, style: { ...text.style, ...clean } }));
}

/** The same style change on several texts; locked ones are skipped. */
export function editGroupTextStyle(ids: readonly string[], style: Partial<TextStyle>): Result<number> {
  const clean = clampTextStyle(style as Record<string, unknown>);
  const wanted = new Set(ids);
  let count = 0;
  const result = editActiveSurface<number>('Edit text style', (album, index) => {
    count = 0;
    const elements = album.spreads[index].elements.map((e) => {
      if (e.kind !== 'text' || !wanted.has(e.id) || e.locked) return e;
      const text = e as TextElement;
      const next = { ...text, style: { ...text.style, ...clean } };
      if (JSON.stringify(next) === JSON.stringify(text)) return e;
      count++;
      return next;
    });
    return ok({ album: count ? replaceSpreadElements(album, index, elements) : album, value: count });
  });
  return result.ok ? ok(result.value ?? 0) : result;
}

export interface GroupSizeChange {
  /** The largest unlocked text's size reached, in points. */
  reachedPt: number;
  /** Which bound held the factor back, when it had to be limited. */
  limited: 'max' | 'min' | null;
  lockedSkipped: boolean;
}

/** The group's size: the largest size among its unlocked texts, among all when all are locked. */
export function groupTextSize(texts: readonly TextElement[]): number | null {
  const sizes = (list: readonly TextElement[]) => list.map((e) => Number(e.style.fontSizePt ?? DEFAULT_TEXT_STYLE.fontSizePt));
  const unlocked = sizes(texts.filter((e) => !e.locked));
  const all = unlocked.length > 0 ? unlocked : sizes(texts);
  return all.length > 0 ? Math.max(...all) : null;
}

/**
 * Scales a whole group so that its largest unlocked text takes `targetPt`: positions and sizes of
 * every unlocked member grow by one factor about the group's centre, each text size kept within
 * 1 to 300 pt and each frame side at least the smallest frame. One step "Change group size";
 * locked members stay as they are.
 */
export function scaleGroupTextSize(memberIds: readonly string[], targetPt: number): Result<GroupSizeChange | undefined> {
  if (!Number.isFinite(targetPt) || targetPt <= 0) return fail('The size must be a positive number.');
  const wanted = new Set(memberIds);
  const result = editActiveSurface<GroupSizeChange>('Change group size', (album, index) => {
    const elements = album.spreads[index].elements;
    const members = elements.filter((e) => wanted.has(e.id));
    const free = members.filter((e) => !e.locked);
    const texts = free.filter((e): e is TextElement => e.kind === 'text');
    const lockedSkipped = free.length < members.length;
    const largest = groupTextSize(texts);
    if (largest === null || !(largest > 0)) return ok({ album, value: { reachedPt: largest ?? 0, limited: null, lockedSkipped } });
    const [lowPt, highPt] = TEXT_LIMITS.fontSizePt;
    let high = Infinity;
    let low = 0;
    for (const text of texts) {
      const size = Number(text.style.fontSizePt ?? DEFAULT_TEXT_STYLE.fontSizePt);
      high = Math.min(high, highPt / size);
      low = Math.max(low, lowPt / size);
    }
    for (const e of free) {
      if (e.kind !== 'image') continue;
      low = Math.max(low, Math.min(1, MIN_FRAME_SIDE_MM / Math.max(1e-6, Math.min(e.widthMm, e.heightMm))));
    }
    const asked = targetPt / largest;
    const factor = Math.min(high, Math.max(low, asked));
    const reachedPt = largest * factor;
    const limited = Math.abs(reachedPt - targetPt) > 0.005 ? (asked > factor ? 'max' : 'min') : null;
    const value: GroupSizeChange = { reachedPt, limited, lockedSkipped };
    if (Math.abs(factor - 1) < 1e-9) return ok({ album, value });
    const left = Math.min(...free.map((e) => e.xMm));
    const top = Math.min(...free.map((e) => e.yMm));
    const cx = (left + Math.max(...free.map((e) => e.xMm + e.widthMm))) / 2;
    const cy = (top + Math.max(...free.map((e) => e.yMm + e.heightMm))) / 2;
    const round = (n: number) => Math.round(n * 1000) / 1000;
    const next = elements.map((e) => {
      if (!wanted.has(e.id) || e.locked) return e;
      const scaled = {
        ...e,
        xMm: round(cx + (e.xMm - cx) * factor),
        yMm: round(cy + (e.yMm - cy) * factor),
        widthMm: round(e.widthMm * factor),
        heightMm: round(e.heightMm * factor),
      };
      if (e.kind !== 'text') return scaled as SpreadElement;
      const text = e as TextElement;
      const size = Number(text.style.fontSizePt ?? DEFAULT_TEXT_STYLE.fontSizePt);
      return { ...scaled, style: { ...text.style, fontSizePt: Math.min(highPt, Math.max(lowPt, round(size * factor))) } } as SpreadElement;
    });
    return ok({ album: replaceSpreadElements(album, index, next), value });
  });
  return result;
}

export function editTextAppearance(id: string, change: TextAppearance): Result<undefined> {
  const clean = normalizeTextAppearance(change);
  return editText(id, 'Edit text appearance', (text) => ({ ...text, ...clean }));
}

export function deleteText(id: string): Result<undefined> {
  const result = editActiveSurface('Delete text', (album, index) => {
    const elements = album.spreads[index].elements;
    const text = elements.find((e) => e.id === id && e.kind === 'text');
    if (!text) return fail(TEXT_MESSAGES.notFound);
    if (text.locked) return lockRefusal('layer-locked');
    return ok({ album: replaceSpreadElements(album, index, dissolveSingletonGroups(elements.filter((e) => e.id !== id))) });
  });
  return result.ok ? ok(undefined) : result;
}
