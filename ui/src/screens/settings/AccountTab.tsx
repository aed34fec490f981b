// The Account tab of the settings: sign-in when signed out; otherwise the name (saved as you
// type), e-mail, this month's gallery use, the privacy notice for clients, sign-out and
// deletion.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { getLanguage, isBeta, tIn, useT } from '../../i18n';
import type { AccountInfo, AccountNotice } from '../../bridge';
import { askConfirm } from '../../state/dialogs/store';
import { SignInControl } from '../../components/account';
import {
  accountError,
  accountErrorSentence,
  accountStore,
  codePoints,
  delayedSave,
  type DelayedSave,
  formatBytes,
  legalPath,
  noticeLimit,
  sendAccount,
  useAccountStore,
} from '../../state/account';
import { Button } from '../../components/actions/Button';

function AccountRow({ label, hint, testId, children }: { label: string; hint?: ReactNode; testId?: string; children?: ReactNode }) {
  return (
    <div className="settings-row" data-testid={testId}>
      <div className="settings-row__text">
        <span className="settings-row__label">{label}</span>
        {hint && <span className="settings-row__hint">{hint}</span>}
      </div>
      <div className="settings-row__control">{children}</div>
    </div>
  );
}

const openLegal = (url: string) => void sendAccount('account_open_legal', { url }).catch(() => undefined);

/** English in a beta language for the notice's legal texts. */
function legalText(key: string): string {
  const language = getLanguage();
  return tIn(isBeta(language) ? 'en' : language, key);
}

export function AccountTab() {
  const state = useAccountStore((s) => s.status.state);
  return (
    <div className="settings-group" data-testid="preferences-account" data-state={state}>
      {state === 'signed_out' ? <SignedOut /> : <SignedIn />}
    </div>
  );
}

function SignedOut() {
  const t = useT();
  return (
    <AccountRow label={t('account.section.title')} hint={t('account.section.signedOutBeta')}>
      <SignInControl testId="account-section-sign-in" />
    </AccountRow>
  );
}

function SignedIn() {
  const t = useT();
  const busy = useAccountStore((s) => s.busy);
  const error = useAccountStore((s) => s.error);
  const errorDetail = useAccountStore((s) => s.errorDetail);
  const [info, setInfo] = useState<AccountInfo | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [saved, setSaved] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const loadedName = useRef<string | null>(null);

  useEffect(() => {
    let live = true;
    sendAccount('account_info').then(
      (record) => {
        if (!live) return;
        setInfo(record);
        loadedName.current = record.name;
        setName(record.name ?? '');
        setProblem(null);
      },
      (failure) => {
        if (!live) return;
        const e = accountError(failure);
        setProblem(accountErrorSentence(e.code, e.detail));
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const save = useRef<DelayedSave<string> | null>(null);
  useEffect(() => {
    const saver = delayedSave<string>((text) => {
      if (text.trim() === (loadedName.current ?? '')) return;
      sendAccount('account_rename', { name: text }).then(
        (stored) => {
          loadedName.current = stored;
          setSaved(true);
          setProblem(null);
          void accountStore.load();
        },
        (failure) => {
          const e = accountError(failure);
          setProblem(accountErrorSentence(e.code, e.detail));
        },
      );
    });
    save.current = saver;
    return () => saver.flush();
  }, []);

  const confirmDelete = async () => {
    const confirmed = await askConfirm({
      title: t('account.delete.title'),
      message: [t('account.delete.deleted'), t('account.delete.kept'), t('account.delete.reauth')].join('\n\n'),
      confirmLabel: t('account.delete.confirm'),
      cancelLabel: t('common.cancel'),
      destructive: true,
      tone: 'danger',
    });
    if (!confirmed) return;
    setDeleting(true);
    await accountStore.deleteAccount();
    setDeleting(false);
  };

  const usage = info?.usage;
  const actionError = accountErrorSentence(error, errorDetail);
  return (
    <>
      <AccountRow label={t('account.name.label')} hint={saved ? t('account.name.saved') : t('settings.account.nameHint')}>
        <input
          type="text"
          data-testid="account-name"
          aria-label={t('account.name.label')}
          maxLength={80}
          placeholder={t('account.name.placeholder')}
          disabled={info === null}
          value={name}
          onChange={(event) => {
            setName(event.target.value);
            setSaved(false);
            save.current?.push(event.target.value);
          }}
          onBlur={() => save.current?.flush()}
        />
      </AccountRow>
      <AccountRow label={t('account.email.label')}>
        <span data-testid="account-email">{info?.email ?? '—'}</span>
      </AccountRow>
      {usage && (
        <AccountRow label={t('account.usage.label')}>
          <span data-testid="account-usage">
            {t('account.usage.value', { used: usage.galleries.used, limit: usage.galleries.limit, bytes: formatBytes(usage.bytes.used) })}
          </span>
        </AccountRow>
      )}
      {problem && (
        <p className="account-problem" data-testid="account-problem" role="alert">
          {problem}
        </p>
      )}
      {info && 'notice' in info && info.notice !== undefined && (
        <NoticeEditor key={JSON.stringify(info.notice)} notice={info.notice ?? null} />
      )}
      <div className="settings-group">
        <h3 className="settings-group__title">{t('settings.account.session')}</h3>
        <AccountRow label={t('account.signOut')} hint={t('account.signOut.note')}>
          <Button small data-testid="account-sign-out" disabled={busy} onClick={() => void accountStore.signOut()}>
            {t('account.signOut')}
          </Button>
        </AccountRow>
        <AccountRow
          label={t('account.delete.button')}
          hint={
            deleting && busy ? (
              <span data-testid="account-delete-waiting">{t('account.delete.waiting')}</span>
            ) : actionError ? (
              <span data-testid="account-action-error" role="alert">
                {actionError}
              </span>
            ) : undefined
          }
        >
          <Button small look="danger" data-testid="account-delete" disabled={busy} onClick={() => void confirmDelete()}>
            {t('account.delete.button')}
          </Button>
        </AccountRow>
      </div>
    </>
  );
}

type Kind = 'url' | 'text';

function noticeOf(kind: Kind, field: string): AccountNotice | null {
  if (field.trim() === '') return null;
  return kind === 'url' ? { url: field.trim() } : { text: field };
}

const sameNotice = (a: AccountNotice | null, b: AccountNotice | null) => JSON.stringify(a) === JSON.stringify(b);

function NoticeEditor({ notice }: { notice: AccountNotice | null }) {
  const t = useT();
  const [savedNotice, setSavedNotice] = useState<AccountNotice | null>(notice);
  const [kind, setKind] = useState<Kind>(notice && 'text' in notice ? 'text' : 'url');
  const [field, setField] = useState(notice ? ('text' in notice ? notice.text : notice.url) : '');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const saver = useRef<DelayedSave<AccountNotice | null> | null>(null);
  useEffect(() => {
    const made = delayedSave<AccountNotice | null>((value) => {
      setSaving(true);
      setError(null);
      sendAccount('account_set_notice', { notice: value }).then(
        (held) => {
          setSavedNotice(held);
          setSaved(true);
          setSaving(false);
        },
        (failure) => {
          const e = accountError(failure);
          setError(accountErrorSentence(e.code, e.detail));
          setSaving(false);
        },
      );
    });
    saver.current = made;
    return () => made.flush();
  }, []);

  const edit = (nextKind: Kind, nextField: string) => {
    setKind(nextKind);
    setField(nextField);
    setSaved(false);
    const formed = noticeOf(nextKind, nextField);
    if (codePoints(nextField) > noticeLimit(nextKind) || sameNotice(formed, savedNotice)) saver.current?.cancel();
    else saver.current?.push(formed);
  };

  const count = codePoints(field);
  const max = noticeLimit(kind);
  return (
    <div className="settings-row settings-row--stacked" data-testid="account-client-notice">
      <div className="settings-row__text">
        <span className="settings-row__label">{legalText('account.clientNotice.title')}</span>
        <span className="settings-row__hint">{legalText('account.clientNotice.hint')}</span>
      </div>
      <div className="settings-row__control account-notice">
        <div role="radiogroup">
          {(['url', 'text'] as const).map((k) => (
            <label key={k}>
              <input
                type="radio"
                name="account-client-notice-kind"
                data-testid={`account-client-notice-${k}`}
                checked={kind === k}
                onChange={() => edit(k, field)}
              />{' '}
              {t(`account.clientNotice.kind.${k}`)}
            </label>
          ))}
        </div>
        {kind === 'url' ? (
          <input
            type="url"
            data-testid="account-client-notice-value"
            aria-label={legalText('account.clientNotice.title')}
            placeholder={t('account.clientNotice.urlPlaceholder')}
            value={field}
            onChange={(event) => edit('url', event.target.value)}
            onBlur={() => saver.current?.flush()}
          />
        ) : (
          <textarea
            rows={6}
            data-testid="account-client-notice-value"
            aria-label={legalText('account.clientNotice.title')}
            placeholder={t('account.clientNotice.textPlaceholder')}
            value={field}
            onChange={(event) => edit('text', event.target.value)}
            onBlur={() => saver.current?.flush()}
          />
        )}
        <span
          data-testid="account-client-notice-count"
          data-over={count > max ? 'true' : undefined}
          className={count > max ? 'account-notice__count--over' : undefined}
        >
          {t('account.clientNotice.count', { count, max })}
        </span>
        <span data-testid="account-client-notice-status" role="status">
          {saving
            ? t('settings.account.saving')
            : saved && sameNotice(noticeOf(kind, field), savedNotice)
              ? t('account.clientNotice.saved')
              : ''}
        </span>
        {savedNotice === null && (
          <p>
            {legalText('account.clientNotice.template')}{' '}
            <button
              type="button"
              className="link-button"
              data-testid="account-client-notice-template-link"
              onClick={() => openLegal(legalPath('0.9', getLanguage(), 'musteri-metinleri'))}
            >
              {t('account.clientNotice.templateLink')}
            </button>
          </p>
        )}
        {error && (
          <p data-testid="account-client-notice-error" role="alert">
            {error}
          </p>
        )}
      </div>
    </div>
  );
}
