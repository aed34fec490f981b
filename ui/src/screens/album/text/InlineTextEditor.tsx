// The inline editor: a multi-line field exactly over a text's box, in its font, size, slant,
// spacing, alignment and colour. Everything typed until it closes is one undo step "Edit text".
// A keystroke changes only the field; the album takes the text once typing pauses, and always
// before the editor closes, so the canvas, panels and strip do not redraw for every key.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import type { RectMm, TextElement } from '../../../engine/album';
import { useT } from '../../../i18n';
import { beginHistoryTransaction, endHistoryTransaction, useAlbumDocument } from '../../../state/album/documentStore';
import { photoSelection, textSelection } from '../../../state/album/selection';
import { editTextContent } from '../../../state/album/textOperations';
import { cssFamily, loadSystemFace, typesettingLanguage } from '../../../components/text/fonts';

const PT_MM = 25.4 / 72;

/** How long typing pauses before the album takes the text. */
export const TYPING_COMMIT_MS = 120;

interface Pending {
  timer: ReturnType<typeof setTimeout>;
  content: string;
}

/** Gives the album the text that waits to be taken; false when none waited. */
function takePending(pending: { current: Pending | null }, id: string): boolean {
  const waiting = pending.current;
  if (!waiting) return false;
  clearTimeout(waiting.timer);
  pending.current = null;
  void editTextContent(id, waiting.content);
  return true;
}

/** After the editor closes, a grouped text selects its whole group (its unlocked members, the text first). */
function selectGroupOf(text: TextElement): void {
  const state = useAlbumDocument.getState();
  const elements = state.album.spreads[state.activeSpreadIndex]?.elements ?? [];
  if (typeof text.groupId !== 'string') {
    textSelection.selectText(text.id);
    return;
  }
  const members = elements.filter((e) => e.groupId === text.groupId && !e.locked);
  photoSelection.selectAllPlacements(members.filter((e) => e.kind === 'image').map((e) => e.id));
  textSelection.selectAllTexts([text.id, ...members.filter((e) => e.kind !== 'image' && e.id !== text.id).map((e) => e.id)], text.id);
}

export function InlineTextEditor({ text, canvas, scale }: { text: TextElement; canvas: RectMm; scale: number }) {
  const t = useT();
  const field = useRef<HTMLTextAreaElement>(null);
  const owned = useRef(false);
  const closed = useRef(false);
  const [draft, setDraft] = useState(text.content);
  // While typing waits to be taken the field shows its own text, else the album's (undo, the inspector).
  const [typing, setTyping] = useState(false);
  const pending = useRef<Pending | null>(null);
  const flush = () => {
    if (takePending(pending, text.id)) setTyping(false);
  };

  useLayoutEffect(() => {
    if (!useAlbumDocument.getState().historyTransaction) {
      beginHistoryTransaction('Edit text');
      owned.current = true;
    }
    const node = field.current;
    if (node) {
      node.focus({ preventScroll: true });
      if (textSelection.consumeSelectAllOnEdit()) node.select();
      else node.setSelectionRange(node.value.length, node.value.length);
    }
    const waiting = pending;
    return () => {
      takePending(waiting, text.id);
      if (owned.current) endHistoryTransaction();
      owned.current = false;
    };
  }, [text.id]);

  const family = String(text.style.fontFamilyId ?? 'inter');
  useEffect(() => {
    if (family.startsWith('system:')) void loadSystemFace(family, ((text.style.weight as number) ?? 400) >= 600).catch(() => undefined);
  }, [family, text.style.weight]);

  const close = () => {
    if (closed.current) return;
    closed.current = true;
    flush();
    if (owned.current) endHistoryTransaction();
    owned.current = false;
    textSelection.endInlineEdit();
    selectGroupOf(text);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    event.stopPropagation();
    if (event.key === 'Escape' || (event.key === 'Enter' && (event.metaKey || event.ctrlKey))) {
      event.preventDefault();
      close();
    }
  };

  const s = text.style;
  const style: CSSProperties = {
    left: (text.xMm - canvas.xMm) * scale,
    top: (text.yMm - canvas.yMm) * scale,
    width: text.widthMm * scale,
    height: text.heightMm * scale,
    transform: `${text.rotationDeg ? `rotate(${text.rotationDeg}deg)` : ''}${s.italic ? ' skewX(-14deg)' : ''}`.trim() || undefined,
    fontFamily: cssFamily(family),
    fontSize: ((s.fontSizePt as number) ?? 24) * PT_MM * scale,
    fontWeight: (s.weight as number) ?? 400,
    lineHeight: String((s.lineHeight as number) ?? 1.25),
    letterSpacing: `${(s.letterSpacingEm as number) ?? 0}em`,
    textAlign: (s.align as CSSProperties['textAlign']) ?? 'center',
    color: (s.colorHex as string) ?? '#1F2937',
  };
  return (
    <textarea
      ref={field}
      className="album-inline-editor"
      data-testid="album-inline-editor"
      style={style}
      lang={typesettingLanguage()}
      value={typing ? draft : text.content}
      placeholder={t('text.placeholder')}
      spellCheck={false}
      autoCorrect="off"
      autoCapitalize="off"
      onChange={(event) => {
        const content = event.target.value;
        setDraft(content);
        setTyping(true);
        if (pending.current) clearTimeout(pending.current.timer);
        pending.current = { content, timer: setTimeout(flush, TYPING_COMMIT_MS) };
      }}
      onKeyDown={onKeyDown}
      onBlur={close}
      onPointerDown={(event) => event.stopPropagation()}
    />
  );
}
