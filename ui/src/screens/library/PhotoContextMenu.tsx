// The menu of a photo card: album, file and marks actions on the clicked photo or on the
// selection it belongs to. It opens at the pointer, stays 8 px inside the window, and closes
// on Escape, a click outside or any choice.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { isInShell } from '../../bridge';
import { useT } from '../../i18n';
import { COLOR_LABELS, culling, type ColorLabel, type Flag, type MarkChange } from '../../state/library/cullingStore';
import { addToAlbum, deleteFromLibrary, removeFromAlbum, revealPhoto } from '../../state/library/libraryActions';
import { restorePreviousSelection, usePhotoLibrary } from '../../state/library/libraryStore';
import { usePhotoStacks } from '../../state/library/stacks';
import { openPhotoInEditor, runEditorChoice, useEditorMenu } from '../../state/library/externalEditor';
import { actionChordText } from '../../commands/actions';
import { IconButton } from '../../components/actions/IconButton';

export interface PhotoMenuRequest {
  x: number;
  y: number;
  photoId: string;
  targets: string[];
}

const EDGE = 8;
const FLAGS: Flag[] = ['pick', 'reject', 'none'];

/** The menu's position: at the pointer, moved so the whole menu stays EDGE px inside the window. */
export function menuPosition(
  x: number,
  y: number,
  width: number,
  height: number,
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const left = Math.max(EDGE, Math.min(x, windowWidth - width - EDGE));
  const top = Math.max(EDGE, Math.min(y, windowHeight - height - EDGE));
  return { left, top };
}

export function PhotoContextMenu({
  request,
  onClose,
  onInfo,
}: {
  request: PhotoMenuRequest;
  onClose: () => void;
  onInfo: (photoId: string) => void;
}) {
  const t = useT();
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: request.x, top: request.y });
  const hasHistory = usePhotoLibrary((s) => s.selectionHistory.length > 0);
  const stack = usePhotoStacks((s) => (s.enabled ? s.stackOf.get(request.photoId) : undefined));
  const { targets } = request;
  const shell = isInShell();
  const editorMenu = useEditorMenu();
  const [editInOpen, setEditInOpen] = useState(false);
  const chord = actionChordText('item.editExternal');
  const firstPhoto = targets[0] ?? request.photoId;

  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    setPlace(menuPosition(request.x, request.y, box?.width ?? 0, box?.height ?? 0, window.innerWidth, window.innerHeight));
  }, [request.x, request.y]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        onClose();
      }
    };
    const onPointer = (event: PointerEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, [onClose]);

  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  const mark = (change: MarkChange) => run(() => culling.apply(targets, change));
  const labelName = (label: ColorLabel) => t(`culling.label.${label}`);

  // On the page's body: the grid's containment would clip a fixed menu to the grid.
  return createPortal(
    <div ref={ref} className="photo-menu" role="menu" data-testid="photo-context-menu" style={{ left: place.left, top: place.top }}>
      <button type="button" role="menuitem" data-testid="photo-menu-add" onClick={run(() => addToAlbum(targets))}>
        {t('browser.contextMenu.addToAlbum')}
      </button>
      <button type="button" role="menuitem" data-testid="photo-menu-remove" onClick={run(() => removeFromAlbum(targets))}>
        {t('browser.contextMenu.removeFromAlbum')}
      </button>
      <hr />
      <button
        type="button"
        role="menuitem"
        data-testid="photo-menu-edit-external"
        disabled={!shell}
        title={shell ? undefined : t('shell.notYet')}
        onClick={run(() => void openPhotoInEditor(firstPhoto))}
      >
        {editorMenu.primary}
        {chord && <span className="photo-menu__chord">{chord}</span>}
      </button>
      {shell && editorMenu.choices.length > 0 && (
        <>
          <button
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            aria-expanded={editInOpen}
            data-testid="photo-menu-edit-in"
            onClick={() => setEditInOpen((v) => !v)}
          >
            {t('external_editor.edit_in')} {editInOpen ? '▾' : '▸'}
          </button>
          {editInOpen && (
            <div className="photo-menu__group" role="group" aria-label={t('external_editor.edit_in')}>
              {editorMenu.choices.map((choice) => (
                <button
                  key={choice.key}
                  type="button"
                  role="menuitemradio"
                  aria-checked={choice.active}
                  data-testid={`photo-menu-edit-in-${choice.key}`}
                  onClick={run(() => runEditorChoice(choice, (appPath) => void openPhotoInEditor(firstPhoto, { appPath })))}
                >
                  {choice.label}
                  {choice.active && chord && <span className="photo-menu__chord">{chord}</span>}
                </button>
              ))}
            </div>
          )}
        </>
      )}
      <button type="button" role="menuitem" data-testid="photo-menu-info" onClick={run(() => onInfo(request.photoId))}>
        {t('culling.menu.photoInfo')}
      </button>
      <button
        type="button"
        role="menuitem"
        data-testid="photo-menu-reveal"
        disabled={!shell}
        title={shell ? undefined : t('shell.notYet')}
        onClick={run(() => void revealPhoto(request.photoId))}
      >
        {t('browser.contextMenu.revealInFinder')}
      </button>
      <hr />
      <div className="photo-menu__group" role="group" aria-label={t('culling.menu.marks')}>
        <span className="photo-menu__heading">{t('culling.menu.marks')}</span>
        {stack && targets.length === 1 && (
          <button
            type="button"
            role="menuitem"
            data-testid="photo-stack-hero-action"
            onClick={run(() =>
              culling.applyEach(stack.memberIds.map((id) => [id, { flag: id === request.photoId ? 'pick' : 'reject' }] as const)),
            )}
          >
            {t('culling.stack.keepThis')}
          </button>
        )}
        <div className="photo-menu__row">
          {[0, 1, 2, 3, 4, 5].map((n) => (
            <button
              key={n}
              type="button"
              role="menuitem"
              data-testid={`photo-menu-rating-${n}`}
              title={n === 0 ? t('culling.menu.noRating') : t('culling.ratingLabel', { count: n })}
              onClick={mark({ rating: n })}
            >
              {n === 0 ? '–' : `${n}★`}
            </button>
          ))}
        </div>
        <div className="photo-menu__row">
          {COLOR_LABELS.map((label) => (
            <IconButton
              key={label}
              role="menuitem"
              data-testid={`photo-menu-label-${label}`}

              label={labelName(label)}
              onClick={mark({ colorLabel: label })}
            >
              <span className={`photo-card__label photo-card__label--${label}`} />
            </IconButton>
          ))}
          <button
            type="button"
            role="menuitem"
            data-testid="photo-menu-label-none"
            title={t('culling.label.none')}
            onClick={mark({ colorLabel: null })}
          >
            {t('culling.label.none')}
          </button>
        </div>
        <div className="photo-menu__row">
          {FLAGS.map((flag) => (
            <button key={flag} type="button" role="menuitem" data-testid={`photo-menu-flag-${flag}`} onClick={mark({ flag })}>
              {t(`culling.flag.${flag}`)}
            </button>
          ))}
        </div>
      </div>
      <button
        type="button"
        role="menuitem"
        data-testid="photo-menu-restore-selection"
        disabled={!hasHistory}
        onClick={run(() => restorePreviousSelection())}
      >
        {t('browser.contextMenu.restoreSelection')}
      </button>
      <hr />
      <button
        type="button"
        role="menuitem"
        className="photo-menu__danger"
        data-testid="photo-menu-delete"
        onClick={run(() => void deleteFromLibrary(targets))}
      >
        {t('browser.contextMenu.removeFromLibrary')}
      </button>
    </div>,
    document.body,
  );
}
