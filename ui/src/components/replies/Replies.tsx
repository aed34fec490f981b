// The places where a client's answer comes in: the paste dialog, the reply-file button and the
// notices that say what was taken in. Client text is always shown as plain text.
import { useState } from 'react';
import { openOneDialog } from '../../bridge';
import { useT, type TranslateFn } from '../../i18n';
import { DialogFrame } from '../dialogs';
import { DialogButtons } from '../dialogs/DialogButtons';
import { MAX_PASTE_CHARS, formatRuns } from '../../engine/replies/recognize';
import { defaultHooks, importProofFile, showImportFailure, takeReplyText } from '../../state/replies/replyIntake';
import { replyNotices, useReplyNotices, type AlbumNotice, type SelectionNotice } from '../../state/replies/noticeStore';
import { useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useAlbumDocument } from '../../state/album/documentStore';
import { cancelDialog } from '../../state/dialogs/store';
import { switchStudio } from '../../state/studio/studioStore';
import { Button } from '../actions/Button';

export function PasteReplyButton() {
  const t = useT();
  return (
    <Button look="quiet" data-testid="reply-paste-open" onClick={() => replyNotices.openPaste(true)}>
      {t('replyMessage.paste.open')}
    </Button>
  );
}

export async function chooseReplyFile(t: TranslateFn): Promise<void> {
  const path = await openOneDialog({
    title: t('clientNotes.import.dialogTitle'),
    filters: [{ name: t('clientNotes.import.filter'), extensions: ['albumproof', 'json'] }],
  }).catch(() => null);
  if (!path) return;
  showImportFailure(await importProofFile(path), 'clientNotes.import.title');
}

export function ImportReplyButton() {
  const t = useT();
  return (
    <Button look="quiet" data-testid="reply-file-import" onClick={() => void chooseReplyFile(t)}>
      {t('clientNotes.import.reply')}
    </Button>
  );
}

export function PasteDialog() {
  const t = useT();
  const open = useReplyNotices((s) => s.pasteOpen);
  const [text, setText] = useState('');
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  if (!open) return null;
  const close = () => {
    replyNotices.openPaste(false);
    setFailure(null);
  };
  const apply = async () => {
    setWorking(true);
    setFailure(null);
    const outcome = await takeReplyText(text, defaultHooks);
    setWorking(false);
    if (outcome.ok) {
      setText('');
      close();
    } else setFailure(outcome.text);
  };
  return (
    <DialogFrame
      open
      onClose={close}
      title={t('replyMessage.paste.title')}
      testId="reply-paste-dialog"
      footer={
        <DialogButtons
          buttons={[
            { label: t('common.cancel'), onClick: close },
            {
              label: t('replyMessage.paste.apply'),
              testId: 'reply-paste-apply',
              tone: 'primary',
              disabled: working || text.trim() === '',
              onClick: () => void apply(),
            },
          ]}
        />
      }
    >
      <p className="dialog__hint">{t('replyMessage.paste.hint')}</p>
      <textarea
        className="reply-paste__text"
        rows={10}
        maxLength={MAX_PASTE_CHARS}
        value={text}
        placeholder={t('replyMessage.paste.placeholder')}
        data-testid="reply-paste-text"
        onChange={(e) => setText(e.target.value)}
      />
      {failure && (
        <p className="reply-paste__failure" role="alert" data-testid="reply-paste-failure">
          {failure}
        </p>
      )}
    </DialogFrame>
  );
}

function UnreadableLines({ lines, t }: { lines: { line: number; text: string }[]; t: TranslateFn }) {
  if (lines.length === 0) return null;
  return (
    <div className="banner__detail">
      {t('replyMessage.notice.unreadable')}
      <ul>
        {lines.map((l) => (
          <li key={l.line}>{t('replyMessage.notice.line', { line: l.line, text: l.text.slice(0, 80) })}</li>
        ))}
      </ul>
    </div>
  );
}

function SelectionNoticeView({ notice }: { notice: SelectionNotice }) {
  const t = useT();
  const warnings: string[] = [...notice.refused];
  if (notice.limit !== null && notice.total > notice.limit)
    warnings.push(t('selection.notice.overLimit', { total: notice.total, limit: notice.limit }));
  if (notice.incomplete) warnings.push(t('replyMessage.notice.incomplete'));
  if (notice.notFound.length > 0)
    warnings.push(t('selection.notice.notFound', { count: notice.notFound.length, names: notice.notFound.join(', ') }));
  if (notice.outside.length > 0) warnings.push(t('selection.notice.outside', { numbers: formatRuns(notice.outside) }));
  const show = () => {
    cancelDialog();
    switchStudio('cull');
    useCullStudioStore.getState().setFilter('client');
  };
  return (
    <div
      className={`banner ${warnings.length > 0 || notice.unreadable.length > 0 ? 'banner--warning' : 'banner--info'}`}
      role="status"
      data-testid="selection-notice"
    >
      <strong className="banner__title">{t(`selection.notice.${notice.status}`, { count: notice.chosen })}</strong>
      {warnings.map((w) => (
        <span key={w} className="banner__detail banner__detail--warning">
          {w}
        </span>
      ))}
      <UnreadableLines lines={notice.unreadable} t={t} />
      {notice.sections && <span className="banner__detail">{t('selection.import.sections', { sections: notice.sections })}</span>}
      <span className="banner__detail">
        {notice.limit !== null
          ? t('selection.notice.withLimit', { total: notice.total, limit: notice.limit })
          : t('selection.notice.inFile', { total: notice.total })}
      </span>
      {notice.status === 'replaced' && <span className="banner__detail">{t('selection.notice.replacedRule')}</span>}
      {notice.endMissing && <span className="banner__detail">{t('selection.notice.endMissing')}</span>}
      {notice.note && <span className="banner__detail">{t('selection.notice.note', { note: notice.note })}</span>}
      {notice.total > 0 && (
        <Button small data-testid="selection-notice-show" onClick={show}>
          {t('selection.notice.show')}
        </Button>
      )}
      <Button small look="quiet" aria-label={t('common.close')} onClick={() => replyNotices.setSelection(null)}>
        ×
      </Button>
    </div>
  );
}

/** The selection notice, while its shoot is the open session. */
export function SelectionNoticeBanner() {
  const notice = useReplyNotices((s) => s.selection);
  const key = useCullStudioStore((s) => s.session?.key ?? null);
  return notice && notice.shootKey === key ? <SelectionNoticeView notice={notice} /> : null;
}

const pagesText = (pages: number[], t: TranslateFn) => pages.map((p) => (p === 0 ? t('replyMessage.coverShort') : String(p))).join(', ');

function AlbumNoticeView({ notice }: { notice: AlbumNotice }) {
  const t = useT();
  const m = notice.message;
  const lines: string[] = [];
  if (m && m.stalePages.length > 0) lines.push(t('replyMessage.notice.stale', { pages: pagesText(m.stalePages, t) }));
  if (m?.albumStale) lines.push(t('replyMessage.notice.albumStale'));
  if (m?.incomplete) lines.push(t('replyMessage.notice.incomplete'));
  if (m && m.unknownPages.length > 0) lines.push(t('replyMessage.notice.unknown', { pages: pagesText(m.unknownPages, t) }));
  const warn = lines.length > 0 || (m?.unreadable.length ?? 0) > 0;
  return (
    <div className={`banner ${warn ? 'banner--warning' : 'banner--info'}`} role="status" data-testid="album-reply-notice">
      <strong className="banner__title">
        {notice.inserted > 0 ? t('clientNotes.import.done', { count: notice.inserted }) : t('clientNotes.import.nothingNew')}
      </strong>
      {lines.map((l) => (
        <span key={l} className="banner__detail">
          {l}
        </span>
      ))}
      {m && <UnreadableLines lines={m.unreadable} t={t} />}
      {notice.unmatched > 0 && <span className="banner__detail">{t('clientNotes.import.unmatched', { count: notice.unmatched })}</span>}
      {notice.approvedBy && <span className="banner__detail">{t('clientNotes.albumApproved', { name: notice.approvedBy })}</span>}
      {notice.hasNotes && notice.spreadId !== null && (
        <Button small data-testid="album-reply-show" onClick={() => replyNotices.showNotes(notice.spreadId as string)}>
          {t('clientNotes.import.show')}
        </Button>
      )}
      <Button small look="quiet" aria-label={t('common.close')} onClick={() => replyNotices.setAlbum(null)}>
        ×
      </Button>
    </div>
  );
}

/** The album reply notice, while its album is open. */
export function AlbumNoticeBanner() {
  const notice = useReplyNotices((s) => s.album);
  const albumId = useAlbumDocument((s) => s.album.id);
  return notice && notice.albumId === albumId ? <AlbumNoticeView notice={notice} /> : null;
}
