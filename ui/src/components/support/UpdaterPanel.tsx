// The version and update row of the About pane: the installed version, the last check, and
// "Check for Updates" with what it found.
import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { isInShell } from '../../bridge/core';
import { getLanguage, useT } from '../../i18n';
import { checkNow, getUpdaterSettings, INTERFACE_VERSION } from '../../state/support/updaterStore';
import { HowToFix } from '../help/HowToFix';
import { Button } from '../actions/Button';

type RowState = { kind: 'idle' } | { kind: 'checking' } | { kind: 'upToDate' } | { kind: 'offered' } | { kind: 'error'; code: string };

interface Settings {
  currentVersion: string;
  lastCheckAtIso: string | null;
}

function formatMoment(iso: string): string {
  const moment = new Date(iso);
  if (Number.isNaN(moment.getTime())) return iso;
  return new Intl.DateTimeFormat(getLanguage(), {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  }).format(moment);
}

export function UpdaterPanel() {
  const t = useT();
  const inShell = isInShell();
  const [settings, setSettings] = useState<Settings | null>(null);
  const [row, setRow] = useState<RowState>({ kind: 'idle' });
  // A failure leaves the row without settings.
  const load = useCallback(() => (isInShell() ? getUpdaterSettings().then(setSettings, () => undefined) : Promise.resolve()), []);
  useEffect(() => {
    void load();
  }, [load]);

  const version = settings?.currentVersion ?? INTERFACE_VERSION;
  const check = async () => {
    setRow({ kind: 'checking' });
    const answer = await checkNow();
    setRow(answer === 'offer' ? { kind: 'offered' } : answer === 'none' ? { kind: 'upToDate' } : { kind: 'error', code: answer });
    await load();
  };
  const status =
    row.kind === 'idle'
      ? t('updater.autoHint')
      : row.kind === 'checking'
        ? t('updater.checking')
        : row.kind === 'upToDate'
          ? t('updater.upToDate', { version })
          : row.kind === 'offered'
            ? t('updater.offered')
            : t(`error.${row.code}`, { code: row.code });
  return (
    <div className="settings-row" data-testid="updater-panel">
      <div className="settings-row__text">
        <span className="settings-row__label">{t('settings.about.version', { version })}</span>
        <span className="settings-row__hint" data-testid="updater-last-check">
          {settings?.lastCheckAtIso ? t('updater.lastCheck', { date: formatMoment(settings.lastCheckAtIso) }) : t('updater.neverChecked')}
        </span>
        <span className="settings-row__hint" data-testid="updater-status" data-state={row.kind}>
          {status}
        </span>
        {row.kind === 'error' && <HowToFix topic="updateProblems" />}
      </div>
      <div className="settings-row__control">
        <Button small data-testid="preferences-update-check" disabled={!inShell || row.kind === 'checking'} onClick={() => void check()}>
          {row.kind === 'checking' && <RefreshCw size={14} aria-hidden="true" className="spin" />}
          {t(row.kind === 'checking' ? 'updater.checking' : 'updater.check')}
        </Button>
      </div>
    </div>
  );
}
