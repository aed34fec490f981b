// The About pane's legal documents row: the legal index on the service's own site, opened in
// the browser (a failure is left unsaid: the documents are also linked from the account pages).
import { invoke } from '../../bridge/core';
import { isBeta, useT } from '../../i18n';
import { Button } from '../actions/Button';

export function LegalRow() {
  const t = useT();
  return (
    <div className="settings-row" data-testid="preferences-legal">
      <div className="settings-row__text">
        <span className="settings-row__label">{t('settings.about.legal')}</span>
        <span className="settings-row__hint">{t(isBeta() ? 'settings.about.legalHintEnglish' : 'settings.about.legalHint')}</span>
      </div>
      <div className="settings-row__control">
        <Button
          small
          data-testid="preferences-legal-open"
          onClick={() => void invoke('account_open_legal', { url: '/yasal/' }).catch(() => undefined)}
        >
          {t('settings.about.legalOpen')}
        </Button>
      </div>
    </div>
  );
}
