// The galleries panel: the grouped list with its filter, the sending row and the footer, and
// the detail of the chosen gallery with its tabs. Client texts are rendered as text only.
import { useMemo, useState } from 'react';
import type { GalleryRecord } from '../../bridge';
import { formatDate, useT } from '../../i18n';
import {
  deletionRequests,
  deletionRequestTime,
  detailTabs,
  groupedList,
  kindOf,
  lastAnswer,
  phaseOf,
  roundOf,
  selectedPhotos,
  approvals,
  shownTab,
  timeLeft,
  spreadItemCount,
  uploadCounts,
  notedCount,
  type DetailTab,
  type GalleryPhase,
} from '../../engine/galleries/derive';
import { galleriesStore, useGalleriesStore } from '../../state/galleries/galleriesStore';
import { useGalleryListStore } from '../../state/galleries/galleryListStore';
import { SignInControl } from '../../components/account/SignInControl';
import { useAccountStore } from '../../state/account';
import { ShareTab } from './ShareTab';
import { SelectionTab, ApprovalTab, ShowInCullingButton } from './AnswerTabs';
import { useWindowWidth } from '../../components/layout/useWindowWidth';
import { ImportReplyButton, PasteReplyButton } from '../../components/replies/Replies';
import { DeletionBanner } from './DeletionBanner';
import { SideRail } from './SideRail';
import { shortDateTime, usageLine } from './texts';
import { Button } from '../../components/actions/Button';

const PHASE_KEYS: Record<GalleryPhase, string> = {
  uploading: 'gallery.phase.uploading',
  incomplete: 'gallery.phase.incomplete',
  open: 'gallery.phase.open',
  answered: 'gallery.phase.answered',
  expired: 'gallery.phase.expired',
  deleted: 'gallery.phase.deleted',
  unmanaged: 'gallery.phase.unmanaged',
};

export function PhaseBadge({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const asked = deletionRequestTime(record, now);
  if (asked !== null)
    return (
      <span className="gallery-badge gallery-badge--danger" data-tip={t('gallery.deletion.badgeTip', { time: shortDateTime(asked) })}>
        {t('gallery.badge.deletion')}
      </span>
    );
  const phase = phaseOf(record, now);
  return <span className={`gallery-badge gallery-badge--${phase}`}>{t(PHASE_KEYS[phase])}</span>;
}

function TimeLeftText({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const left = timeLeft(record, phaseOf(record, now), now);
  if (left.kind === 'today') return <span>{t('galleries.row.endsToday')}</span>;
  if (left.kind === 'days') return <span>{t('galleries.row.daysLeft', { count: left.count })}</span>;
  return <span>{t('galleries.row.until', { date: formatDate(left.date, { day: 'numeric', month: 'short' }) })}</span>;
}

function RowLine({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const upload = useGalleriesStore((s) => s.uploads[record.id]);
  const asked = deletionRequestTime(record, now);
  if (asked !== null)
    return (
      <span className="gallery-row__line gallery-row__line--danger">{t('gallery.deletion.laterLine', { time: shortDateTime(asked) })}</span>
    );
  const counts = uploadCounts(record, upload);
  if (counts) return <span className="gallery-row__line">{t('galleries.row.uploading', counts)}</span>;
  const a = lastAnswer(record)?.result;
  if (typeof a?.client?.submittedAt === 'number')
    return (
      <span className="gallery-row__line">
        {t('galleries.row.newSelection', { photos: selectedPhotos(a).length, notes: notedCount(a) })}
      </span>
    );
  const list = approvals(a);
  if (record.approval === true && (list.length > 0 || typeof a?.album?.approvedAt === 'number')) {
    const spreads = spreadItemCount(record);
    const text = t('home.gallery.answer.approval', {
      title: '',
      approved: list.filter((x) => x.status === 'approved').length,
      total: spreads || list.length,
    });
    return <span className="gallery-row__line">{text.replace(/^[:\s]+/, '')}</span>;
  }
  return null;
}

function Row({ record, now, selected }: { record: GalleryRecord; now: number; selected: boolean }) {
  const t = useT();
  const records = useGalleriesStore((s) => s.records);
  const upload = useGalleriesStore((s) => s.uploads[record.id]);
  const round = roundOf(records, record);
  const counts = uploadCounts(record, upload);
  return (
    <button
      type="button"
      className="gallery-row"
      data-testid={`gallery-row-${record.id}`}
      aria-current={selected ? 'true' : undefined}
      onClick={() => galleriesStore.select(record.id)}
    >
      <span className="gallery-row__title">{String(record.title ?? '')}</span>
      <span className="gallery-row__meta">
        <span>{t(kindOf(record) === 'approval' ? 'gallery.kind.approval' : 'gallery.kind.selection')}</span>
        {round !== null && <span>{t('gallery.round', { round })}</span>}
        <PhaseBadge record={record} now={now} />
        <TimeLeftText record={record} now={now} />
      </span>
      <RowLine record={record} now={now} />
      {counts && <progress className="gallery-row__bar" max={counts.total} value={counts.done} />}
    </button>
  );
}

function ListColumn({ now, shownId }: { now: number; shownId: string | null }) {
  const t = useT();
  const records = useGalleriesStore((s) => s.records);
  const config = useGalleriesStore((s) => s.config);
  const send = useGalleriesStore((s) => s.send);
  const usage = useGalleriesStore((s) => s.usage);
  const lastPoll = useGalleriesStore((s) => s.lastPoll);
  const offline = useGalleriesStore((s) => s.offline);
  const polling = useGalleriesStore((s) => s.polling);
  const filter = useGalleryListStore((s) => s.filter);
  const collapsed = useGalleryListStore((s) => s.collapsed);
  const groups = useMemo(() => groupedList(records, filter, now, shownId), [records, filter, now, shownId]);
  const requests = useMemo(() => deletionRequests(records, now), [records, now]);
  const groupLabel = { album: 'gallery.group.album', shoot: 'gallery.group.shoot', other: 'gallery.group.other' } as const;
  return (
    <aside className="galleries-list" data-testid="galleries-list">
      <header className="galleries-list__header">
        <h2>{t('galleries.list.title')}</h2>
        {config.staging && <span className="gallery-badge">{t('galleries.list.staging')}</span>}
        <span>{t('galleries.list.count', { count: records.length })}</span>
      </header>
      {requests.map((r) => (
        <button
          key={r.id}
          type="button"
          className="gallery-jump"
          data-testid={`gallery-jump-${r.id}`}
          onClick={() => galleriesStore.select(r.id)}
        >
          <span>
            {t('gallery.badge.deletion')} · {r.title}
          </span>
          <span>{t('galleries.list.jumpLine', { time: shortDateTime(r.time) })}</span>
        </button>
      ))}
      <div className="segmented" role="radiogroup" aria-label={t('galleries.filter.label')}>
        {(['open', 'done', 'all'] as const).map((f) => (
          <button
            key={f}
            type="button"
            role="radio"
            aria-checked={filter === f}
            data-testid={`galleries-filter-${f}`}
            onClick={() => useGalleryListStore.getState().setFilter(f)}
          >
            {t(`galleries.filter.${f}`)}
          </button>
        ))}
      </div>
      {send.running && (
        <div className="gallery-preparing" data-testid="gallery-preparing">
          <span className="gallery-row__title">{send.title ?? ''}</span>
          <span>
            {send.progress
              ? t('galleries.preparing.copies', { done: send.progress.done, total: send.progress.total })
              : t('galleries.preparing.start')}
          </span>
          <progress max={send.progress?.total ?? 1} value={send.progress?.done ?? 0} />
          <Button data-testid="gallery-preparing-stop" onClick={() => void galleriesStore.cancel()}>
            {t('galleries.preparing.stop')}
          </Button>
        </div>
      )}
      <div className="galleries-list__groups">
        {groups.map((g) => {
          const folded = collapsed.includes(g.key);
          return (
            <section key={g.key} className="gallery-group">
              <button
                type="button"
                className="gallery-group__header"
                aria-expanded={!folded}
                data-testid={`gallery-group-${g.key}`}
                onClick={() => useGalleryListStore.getState().toggleGroup(g.key)}
              >
                <span aria-hidden="true">{folded ? '▸' : '▾'}</span>
                {g.title !== null && <span className="gallery-group__title">{g.title}</span>}
                <span className="gallery-group__kind">{t(groupLabel[g.kind])}</span>
                <span>{g.records.length}</span>
              </button>
              {!folded && g.records.map((r) => <Row key={r.id} record={r} now={now} selected={r.id === shownId} />)}
            </section>
          );
        })}
        {groups.length === 0 && (
          <div className="galleries-list__none">
            <p>{t('galleries.filter.none')}</p>
            <Button onClick={() => useGalleryListStore.getState().setFilter('all')}>{t('galleries.filter.showAll')}</Button>
          </div>
        )}
      </div>
      <footer className="galleries-list__footer">
        {usage && (
          <span data-tip={t('galleries.usage.renews', { date: formatDate(usage.resetsAt, { day: 'numeric', month: 'long' }) })}>
            {usageLine(usage, 'panel')}
          </span>
        )}
        <span data-testid="galleries-last-check">
          {offline
            ? t('galleries.offline')
            : lastPoll > 0
              ? t('galleries.lastChecked', { time: formatDate(lastPoll, { hour: '2-digit', minute: '2-digit' }) })
              : ''}
        </span>
        <Button data-testid="galleries-check-now" disabled={polling} onClick={() => void galleriesStore.poll()}>
          {t('galleries.checkNow')}
        </Button>
      </footer>
    </aside>
  );
}

const TAB_KEYS: Record<DetailTab, string> = {
  select: 'gallery.tab.select',
  approval: 'gallery.tab.approval',
  share: 'gallery.tab.share',
};

function Detail({ record, now }: { record: GalleryRecord; now: number }) {
  const t = useT();
  const records = useGalleriesStore((s) => s.records);
  const activeTab = useGalleriesStore((s) => s.activeTab);
  const tab = shownTab(record, activeTab, now);
  const round = roundOf(records, record);
  const a = lastAnswer(record)?.result;
  const selected = selectedPhotos(a);
  const limit = (record.selection as { limit?: number | null } | undefined)?.limit;
  const dateOf = (ms: unknown) => (typeof ms === 'number' ? formatDate(ms, { day: 'numeric', month: 'short', year: 'numeric' }) : '—');
  const submitted = typeof a?.client?.submittedAt === 'number';
  const width = useWindowWidth();
  const wide = width >= 1920;
  const [cullProblem, setCullProblem] = useState<{ id: string; text: string } | null>(null);
  const tabCount = (id: DetailTab): number => {
    if (id === 'select') return submitted ? selected.length : 0;
    if (id === 'approval') {
      const changes = approvals(a).filter((x) => x.status === 'changes' || x.held).length;
      return changes > 0
        ? changes
        : approvals(a).filter((x) => (x.note ?? '').trim() !== '').length + (Array.isArray(a?.notes) ? a.notes.length : 0);
    }
    return 0;
  };
  return (
    <section className="gallery-detail" data-testid="gallery-detail">
      <DeletionBanner key={record.id} record={record} now={now} />
      <header className="gallery-detail__header">
        <h2 className="gallery-detail__title">{String(record.title ?? '')}</h2>
        {round !== null && <span className="gallery-badge">{t('gallery.round', { round })}</span>}
        <PhaseBadge record={record} now={now} />
        <p className="gallery-detail__line">
          {record.approval !== true && submitted
            ? t(typeof limit === 'number' ? 'gallery.detail.sentLineLimit' : 'gallery.detail.sentLine', {
                photos: (Array.isArray(record.items) ? record.items.length : 0) || selected.length,
                selected: selected.length,
                limit: limit ?? 0,
                notes: notedCount(a),
                date: dateOf(record.expiresAt),
              })
            : `${t('gallery.detail.created', { date: dateOf(record.createdAt) })} · ${t('galleries.row.until', { date: dateOf(record.expiresAt) })}`}
        </p>
        {record.approval !== true && submitted && typeof record.shootKey === 'string' && width >= 1100 && (
          <ShowInCullingButton
            record={record}
            onProblem={(text) => setCullProblem(text === null ? null : { id: record.id, text })}
            testId="gallery-show-culling"
          />
        )}
        {cullProblem?.id === record.id && <p className="gallery-error">{cullProblem.text}</p>}
      </header>
      <div className="gallery-tabs" role="tablist">
        {detailTabs(record).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            data-testid={`gallery-tab-${id}`}
            onClick={() => galleriesStore.setActiveTab(id)}
          >
            {t(TAB_KEYS[id])}
            {tabCount(id) > 0 && <span className="gallery-tabs__count">{tabCount(id)}</span>}
          </button>
        ))}
      </div>
      <div className="gallery-detail__body">
        <div className="gallery-detail__content" role="tabpanel">
          {tab === 'share' && <ShareTab record={record} now={now} rail={wide} />}
          {tab === 'select' && <SelectionTab record={record} />}
          {tab === 'approval' && <ApprovalTab record={record} />}
        </div>
        {wide && <SideRail record={record} now={now} />}
      </div>
    </section>
  );
}

function SignedOut() {
  const t = useT();
  return (
    <div className="galleries-empty" data-testid="galleries-signed-out">
      <p>{t('gallery.error.signed_out')}</p>
      <SignInControl testId="galleries-sign-in" />
    </div>
  );
}

function EmptyState() {
  const t = useT();
  const usage = useGalleriesStore((s) => s.usage);
  return (
    <div className="galleries-empty" data-testid="galleries-empty">
      <p>{t('galleries.empty.text')}</p>
      <Button look="primary" data-testid="galleries-empty-new" onClick={() => galleriesStore.openSendDialog('auto')}>
        {t('galleries.new')}
      </Button>
      <div className="gallery-actions" data-testid="galleries-empty-offline">
        <ImportReplyButton />
        <PasteReplyButton />
      </div>
      {usage && <p>{usageLine(usage, 'panel')}</p>}
    </div>
  );
}

export function GalleriesPanel() {
  const t = useT();
  const records = useGalleriesStore((s) => s.records);
  const full = useGalleriesStore((s) => s.full);
  const selectedId = useGalleriesStore((s) => s.selectedId);
  const running = useGalleriesStore((s) => s.send.running);
  const lastPoll = useGalleriesStore((s) => s.lastPoll);
  // The panel mounts when it opens; after that its time moves on with each poll.
  const [openedAt] = useState(() => Date.now());
  const now = Math.max(openedAt, lastPoll);
  const signedOut = useAccountStore((s) => s.loaded && s.status.state === 'signed_out');
  if (records.length === 0 && !running) return signedOut ? <SignedOut /> : <EmptyState />;
  const shownLight = records.find((r) => r.id === selectedId) ?? records[0] ?? null;
  const shown = shownLight ? (full[shownLight.id] ?? shownLight) : null;
  return (
    <div className="galleries-panel" data-testid="galleries-panel">
      <ListColumn now={now} shownId={shown?.id ?? null} />
      {shown ? (
        <Detail record={shown} now={now} />
      ) : (
        <div className="gallery-detail gallery-detail--none">
          <p>{running ? t('galleries.detail.whileSending') : t('galleries.detail.choose')}</p>
        </div>
      )}
    </div>
  );
}
