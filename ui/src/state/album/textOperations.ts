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
      return { ...textElementFrom({ id, ...box, content, style, zIndex: top + i, ...(line.infoRole ? { infoRole: line.infoRole } : {}) }), groupId: group };
    });
    return ok({ album: replaceSpreadElements(album, index, [...current.elements, ...texts]), value: ids });
  });
  if (result.ok) {
    photoSelection.clearSelection();
    textSelection.selectAllTexts(ids, ids[0]);
  }
  return result;
}

export function addText(options: { at?: { xMm: number; yMm: number }; style?: TextStyle; open?: boolean } = {}): Result<string | undefined> {
  const id = newElementId('text');
  const result = editActiveSurface<string>('Add text', (album, index, surface) => {
    const spread = album.spreads[index];
    const style = options.style ?? { ...DEFAULT_TEXT_STYLE, fontSizePt: sizePreset('title', surface.pageSizeMm.widthMm, surface.pageSizeMm.heightMm) };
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
