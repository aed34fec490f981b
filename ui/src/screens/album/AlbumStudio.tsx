// The album design studio: the canvas of the active spread with its bar (spread navigation,
// add and delete spread, spread lock, undo and redo, zoom) and the notice line. It supplies
// the editor's actions to the action manager and publishes the facts their rules read.
import * as Menu from '@radix-ui/react-dropdown-menu';
import { chooseReplyFile, ImportReplyButton, PasteReplyButton } from '../../components/replies/Replies';
import { replyNotices } from '../../state/replies/noticeStore';
import { AlbumApprovalBadge, ClientNotesPanel } from './clientNotes/ClientNotes';
import {
  BookOpen,
  ChevronLeft,
  ChevronRight,
  Lock,
  LockOpen,
  Maximize,
  Minus,
  MoreHorizontal,
  Plus,
  Redo2,
  Trash2,
  Undo2,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { ACTIONS, actionChordText, type ActionId } from '../../commands/actions';
import { runAction } from '../../commands/actionsPart';
import { type CoverSpec } from '../../engine/album';
import { AddMenus } from './AddMenus';
import { Inspector } from './Inspector';
import { report } from './inspector/controls';
import { formatNumber, useLanguage, useT } from '../../i18n';
import { Canvas } from './Canvas';
import { redo, showNotice, undo, useAlbumDocument } from '../../state/album/documentStore';
import { addSpread, deleteSpread, nudgePhotos, setActiveSpreadLocked } from '../../state/album/editPath';
import { fitToScreen, goToCover, goToSpread, nextSpread, prevSpread, zoomIn, zoomOut } from '../../state/album/navigation';
import { currentSpreadRule } from '../../state/album/spreadRule';
import { clearAllSelections, photoSelection, selectedFrameIds, usePhotoSelection } from '../../state/album/selection';
import '../../state/album/autoFlowAutomation';
import { ResizeDialog } from './dialogs/ResizeDialog';
import { ReplacePhotoDialog } from './dialogs/ReplacePhotoDialog';
import { NewAlbumDialog } from './dialogs/NewAlbumDialog';
import { AlbumInfoDialog } from './dialogs/AlbumInfoDialog';
import { LayoutLayer } from './layouts/LayoutLayer';
import { useNoticeAutoDismiss } from './layouts/noticeDismiss';
import { useAlbumStudioBinding } from './binding';
import { preferencesStore, usePreferences } from '../../state/settings/preferencesStore';
import { librarySettings } from '../../state/library/libraryStore';
import { unplacedSentences } from './flow/autoFlowDialog';
import { openByPath } from '../../state/project/projectFlows';
import { BookPreview } from './strip/BookPreview';
import { SpreadStrip } from './strip/SpreadStrip';
import { LiveSyncStatusLine } from './LiveSyncStatusLine';
import { EmptyAlbumBar, FlowButtons, FlowLayer } from './flow/FlowMount';
import { runSwapCommand } from './swapGestures';
import './album.css';

// Keys typed into a field are the field's own.
const isTyping = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

function BarButton({
  action,
  label,
  onClick,
  disabled,
  children,
  testId,
}: {
  action?: ActionId;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
  testId?: string;
}) {
  const chord = action ? actionChordText(action) : undefined;
  return (
    <button
      type="button"
      className="album-bar__button"
      aria-label={label}
      data-tip={chord ? `${label} (${chord})` : label}
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

/** The bar's position text on the cover: its title, and the mode with the spine width of a wrap cover. */
function coverStatus(t: (key: string, params?: Record<string, string | number>) => string, cover: CoverSpec | null): string {
  if (!cover) return t('cover.nav.title');
  const mode = t(`cover.mode.${cover.mode}`);
  const detail =
    cover.mode === 'wrap'
      ? t('cover.statusDetail', { mode, spine: `${formatNumber(cover.spineWidthMm, { maximumFractionDigits: 2 })} ${t('unit.mm')}` })
      : mode;
  return `${t('cover.nav.title')} · ${detail}`;
}

/**
 * What the bar folds into its overflow menu when it does not fit, first to last: the soft
 * proof's pill and menu, the client reply buttons, the zoom, then undo and redo.
 */
const FOLDS = ['proof', 'replies', 'zoom', 'history'] as const;
type Fold = (typeof FOLDS)[number];

/**
 * How many of FOLDS the bar folds, measured after each render before it is painted: one more
 * while the bar's parts run past its edge; none again (and folded anew from there) when the
 * bar's width or the language changed. An observer of the bar and its parts measures again
 * when their sizes change.
 */
function useFolds(bar: RefObject<HTMLDivElement | null>, language: string): number {
  const [fold, setFold] = useState({ count: 0, width: -1, language });
  const [sized, remeasure] = useReducer((n: number) => n + 1, 0);
  const observer = useRef<ResizeObserver | null>(null);
  useLayoutEffect(() => {
    const node = bar.current;
    if (!node) return;
    if (observer.current) for (const part of node.children) observer.current.observe(part);
    const width = node.clientWidth;
    const next =
      width !== fold.width || language !== fold.language
        ? { count: 0, width, language }
        : fold.count < FOLDS.length && node.scrollWidth > width + 1
          ? { ...fold, count: fold.count + 1 }
          : fold;
    // Measuring the painted layout is what a layout effect is for; each step folds one more, so this ends.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (next !== fold) setFold(next);
  }, [bar, fold, language, sized]);
  useEffect(() => {
    const node = bar.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(() => remeasure());
    observer.current = watch;
    watch.observe(node);
    return () => {
      watch.disconnect();
      observer.current = null;
    };
  }, [bar]);
  return fold.count;
}

function OverflowItem({ label, onSelect, disabled, testId }: { label: string; onSelect: () => void; disabled?: boolean; testId: string }) {
  return (
    <Menu.Item className="album-menu__item" disabled={disabled} onSelect={onSelect} data-testid={testId}>
      {label}
    </Menu.Item>
  );
}

function StudioBar({ proofPill, proofMenuItems }: Pick<AlbumStudioSlots, 'proofPill' | 'proofMenuItems'>) {
  const t = useT();
  const language = useLanguage();
  const rule = currentSpreadRule();
  const count = useAlbumDocument((s) => s.album.spreads.length);
  const index = useAlbumDocument((s) => s.activeSpreadIndex);
  const spread = useAlbumDocument((s) => s.album.spreads[s.activeSpreadIndex]);
  const canUndo = useAlbumDocument((s) => s.undoStack.length > 0);
  const canRedo = useAlbumDocument((s) => s.redoStack.length > 0);
  const zoom = useAlbumDocument((s) => s.viewport.zoomPercent);
  const onCover = useAlbumDocument((s) => s.activeSurfaceKind === 'cover');
  const cover = useAlbumDocument((s) => (s.album.cover as CoverSpec | null | undefined) ?? null);
  const bar = useRef<HTMLDivElement>(null);
  const folds = useFolds(bar, language);
  const isFolded = (fold: Fold) => FOLDS.indexOf(fold) < folds;
  const locked = spread?.locked === true;
  const atMax = count >= rule.max;
  return (
    <div className="album-bar" role="toolbar" aria-label={t('album.bar.label')} ref={bar} data-folded={folds}>
      <div className="album-bar__group">
        <BarButton label={t('album.bar.previous')} onClick={prevSpread} disabled={index <= 0}>
          <ChevronLeft size={16} />
        </BarButton>
        <AlbumApprovalBadge />
        {!isFolded('replies') && (
          <>
            <PasteReplyButton />
            <ImportReplyButton />
          </>
        )}
        <span className="album-bar__count" data-testid="album-spread-position">
          {onCover ? coverStatus(t, cover) : t('album.bar.spreadOf', { index: index + 1, count })}
        </span>
        <BarButton label={t('album.bar.next')} onClick={nextSpread} disabled={index >= count - 1}>
          <ChevronRight size={16} />
        </BarButton>
        <BarButton label={t('cover.nav.title')} onClick={goToCover} testId="album-go-cover">
          <BookOpen size={16} />
        </BarButton>
        <BarButton
          action="album.addSpread"
          label={atMax ? t('spread.notice.max', { max: rule.max }) : t('spread.add')}
          onClick={() => void addSpread(rule)}
          testId="album-add-spread"
        >
          <Plus size={16} />
        </BarButton>
        <BarButton
          label={t(ACTIONS['album.deleteSpread'].labelKey)}
          onClick={() => void deleteSpread(index, rule)}
          disabled={locked || count <= rule.min}
          testId="album-delete-spread"
        >
          <Trash2 size={16} />
        </BarButton>
        <BarButton
          label={locked ? t('storyboard.menu.unlock') : t('storyboard.menu.lock')}
          onClick={() => void setActiveSpreadLocked(!locked)}
          testId="album-lock-spread"
        >
          {locked ? <Lock size={16} /> : <LockOpen size={16} />}
        </BarButton>
      </div>
      <AddMenus />
      <FlowButtons />
      {!isFolded('history') && (
        <div className="album-bar__group">
          <BarButton action="edit.undo" label={t(ACTIONS['edit.undo'].labelKey)} onClick={undo} disabled={!canUndo} testId="album-undo">
            <Undo2 size={16} />
          </BarButton>
          <BarButton action="edit.redo" label={t(ACTIONS['edit.redo'].labelKey)} onClick={redo} disabled={!canRedo} testId="album-redo">
            <Redo2 size={16} />
          </BarButton>
        </div>
      )}
      {!isFolded('zoom') && (
        <div className="album-bar__group">
          <BarButton action="view.zoomOut" label={t(ACTIONS['view.zoomOut'].labelKey)} onClick={() => zoomOut()} testId="album-zoom-out">
            <ZoomOut size={16} />
          </BarButton>
          <span className="album-bar__zoom" data-testid="album-zoom">
            {t('album.bar.zoomPercent', { percent: zoom })}
          </span>
          <BarButton action="view.zoomIn" label={t(ACTIONS['view.zoomIn'].labelKey)} onClick={() => zoomIn()} testId="album-zoom-in">
            <ZoomIn size={16} />
          </BarButton>
          <BarButton action="view.fit" label={t(ACTIONS['view.fit'].labelKey)} onClick={fitToScreen} testId="album-fit">
            <Maximize size={16} />
          </BarButton>
        </div>
      )}
      {proofPill?.(isFolded('proof'))}
      {folds > 0 && (
        <Menu.Root modal={false}>
          <Menu.Trigger
            className="album-bar__button"
            aria-label={t('album.bar.more')}
            data-tip={t('album.bar.more')}
            data-testid="album-bar-more"
          >
            <MoreHorizontal size={16} />
          </Menu.Trigger>
          <Menu.Portal>
            <Menu.Content className="album-menu" align="end" sideOffset={4} data-testid="album-bar-more-menu">
              {isFolded('history') && (
                <>
                  <OverflowItem label={t(ACTIONS['edit.undo'].labelKey)} onSelect={undo} disabled={!canUndo} testId="overflow-undo" />
                  <OverflowItem label={t(ACTIONS['edit.redo'].labelKey)} onSelect={redo} disabled={!canRedo} testId="overflow-redo" />
                  <Menu.Separator className="album-menu__separator" />
                </>
              )}
              {isFolded('replies') && (
                <>
                  <OverflowItem
                    label={t('replyMessage.paste.open')}
                    onSelect={() => replyNotices.openPaste(true)}
                    testId="overflow-reply-paste"
                  />
                  <OverflowItem
                    label={t('clientNotes.import.reply')}
                    onSelect={() => void chooseReplyFile(t)}
                    testId="overflow-reply-import"
                  />
                  <Menu.Separator className="album-menu__separator" />
                </>
              )}
              {isFolded('zoom') && (
                <>
                  <Menu.Label className="album-menu__label">{t('album.bar.zoomPercent', { percent: zoom })}</Menu.Label>
                  <OverflowItem label={t(ACTIONS['view.zoomOut'].labelKey)} onSelect={() => zoomOut()} testId="overflow-zoom-out" />
                  <OverflowItem label={t(ACTIONS['view.zoomIn'].labelKey)} onSelect={() => zoomIn()} testId="overflow-zoom-in" />
                  <OverflowItem label={t(ACTIONS['view.fit'].labelKey)} onSelect={fitToScreen} testId="overflow-fit" />
                </>
              )}
              {isFolded('proof') && proofMenuItems && (
                <>
                  {isFolded('zoom') && <Menu.Separator className="album-menu__separator" />}
                  {proofMenuItems}
                </>
              )}
            </Menu.Content>
          </Menu.Portal>
        </Menu.Root>
      )}
    </div>
  );
}

function NoticeLine() {
  const t = useT();
  const notice = useAlbumDocument((s) => s.notice);
  const reused = notice?.code === 'photo_reused' || notice?.code === 'photo_replaced_reused';
  const unplaced = notice?.code === 'auto_flow_completed' ? unplacedSentences(notice.params) : [];
  const hold = useNoticeAutoDismiss(notice, reused || notice?.code === 'parent_album' || unplaced.length > 0, () => showNotice(null));
  if (!notice) return null;
  return (
    <div
      className={`album-notice album-notice--${notice.kind}`}
      role={notice.kind === 'error' ? 'alert' : 'status'}
      data-testid="album-notice"
      data-kind={notice.kind}
      {...hold}
    >
      <span>{[t(notice.key, notice.params), ...unplaced.map((line) => t(line.key, line.params))].join(' ')}</span>
      {unplaced.length > 0 && (
        <button
          type="button"
          className="album-notice__action"
          data-testid="album-notice-show-unused"
          onClick={() => {
            showNotice(null);
            // The library, filtered to the photos the album does not use.
            librarySettings.setUsageFilter('unused');
            preferencesStore.change((d) => {
              d.layout.libraryOpen = true;
            });
          }}
        >
          {t('autoflow.completed.show')}
        </button>
      )}
      {reused && (
        <span className="album-notice__actions">
          <button
            type="button"
            className="album-notice__action"
            onClick={() => {
              showNotice(null);
              goToSpread(Number(notice.params?.spreadIndex ?? 0));
            }}
          >
            {t('album.addPhoto.show')}
          </button>
          <button
            type="button"
            className="album-notice__action"
            onClick={() => {
              showNotice(null);
              undo();
            }}
          >
            {t('album.addPhoto.undo')}
          </button>
        </span>
      )}
      {notice.code === 'parent_album' && (
        <button
          type="button"
          className="album-notice__action"
          data-testid="album-open-parent"
          onClick={() => void openByPath(String(notice.params?.path ?? '')).catch(() => undefined)}
        >
          {t('resize.openParent')}
        </button>
      )}
      <button type="button" className="album-notice__close" aria-label={t('common.close')} onClick={() => showNotice(null)}>
        <Minus size={14} />
      </button>
    </div>
  );
}

const NUDGE_KEYS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

/** What other screens show inside the studio; the app hands them in. */
export interface AlbumStudioSlots {
  /** At the end of the studio bar: the soft proof's pill, or (folded) what of it stays in the bar. */
  proofPill?: (folded: boolean) => ReactNode;
  /** The pill's entries in the bar's overflow menu once it is folded there. */
  proofMenuItems?: ReactNode;
  /** Over the canvas, under the elements: the soft proof. */
  proofLayer?: ReactNode;
  /** The windows the studio opens and their status (print export, collecting originals). */
  windows?: ReactNode;
}

/** The studio with its binding. */
export function AlbumStudio(slots: AlbumStudioSlots = {}) {
  useAlbumStudioBinding();
  return <AlbumStudioView {...slots} />;
}

/** The studio itself; its binding (see binding.ts) runs from the start. */
export function AlbumStudioView({ proofPill, proofMenuItems, proofLayer, windows }: AlbumStudioSlots = {}) {
  const inspectorOpen = usePreferences((s) => s.preferences.layout.inspectorOpen !== false);
  const onKeyDown = (event: KeyboardEvent) => {
    const step = NUDGE_KEYS[event.key];
    if (step && selectedFrameIds().length > 0 && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      const mm = event.shiftKey ? 10 : 1;
      void nudgePhotos(step[0] * mm, step[1] * mm);
    } else if ((event.key === 'x' || event.key === 'X') && !event.ctrlKey && !event.metaKey && !event.altKey && !isTyping(event.target)) {
      const swapped = runSwapCommand();
      if (swapped) report(swapped);
    } else if (
      (event.key === 'Backspace' || event.key === 'Delete') &&
      !event.defaultPrevented &&
      !event.ctrlKey &&
      !event.metaKey &&
      !event.altKey &&
      !isTyping(event.target)
    ) {
      // Delete Selection's key; the action's own rule decides whether there is anything to delete.
      event.preventDefault();
      runAction('edit.delete');
    } else if (event.key === 'Escape') {
      // Escape disarms an armed swap first, else clears the selection.
      if (usePhotoSelection.getState().swapSourceId !== null) photoSelection.disarmSwap();
      else clearAllSelections();
    } else if (event.key === 'PageDown') {
      nextSpread();
    } else if (event.key === 'PageUp') {
      prevSpread();
    } else if (event.key === 'Home') {
      goToSpread(0);
    }
  };
  return (
    <div className="album-studio" data-testid="album-studio" onKeyDown={onKeyDown}>
      <StudioBar proofPill={proofPill} proofMenuItems={proofMenuItems} />
      <NoticeLine />
      <EmptyAlbumBar />
      <div className="album-studio__work">
        <Canvas proofLayer={proofLayer} />
        <ClientNotesPanel />
        {inspectorOpen && <Inspector />}
        <FlowLayer />
      </div>
      <LiveSyncStatusLine />
      <SpreadStrip />
      <ResizeDialog />
      <ReplacePhotoDialog />
      <LayoutLayer />
      <NewAlbumDialog />
      <AlbumInfoDialog />
      <BookPreview />
      {windows}
    </div>
  );
}
