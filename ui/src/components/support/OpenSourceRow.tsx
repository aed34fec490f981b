// The About pane's open-source licences row and the dialog it opens: every open-source
// component inside the application, the interface's and the native side's, with version and
// licence. The lists are written by tools/licenses/generate.py from the lockfile and the
// libraries the build links.
import { useState } from 'react';
import { useT } from '../../i18n';
import { DialogFrame } from '../dialogs';
import { interfaceComponents, nativeComponents, type OpenSourceComponent } from './licenses.generated';
import './support.css';
import { Button } from '../actions/Button';

export function OpenSourceRow() {
  const t = useT();
  const [open, setOpen] = useState(false);
  return (
    <div className="settings-row" data-testid="preferences-open-source">
      <div className="settings-row__text">
        <span className="settings-row__label">{t('settings.about.openSource')}</span>
      </div>
      <div className="settings-row__control">
        <Button small data-testid="preferences-open-source-open" onClick={() => setOpen(true)}>
          {t('settings.about.openSourceOpen')}
        </Button>
      </div>
      {open ? <OpenSourceDialog onClose={() => setOpen(false)} /> : null}
    </div>
  );
}

export function OpenSourceDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  return (
    <DialogFrame
      open
      onClose={onClose}
      kind="panel"
      size="lg"
      title={t('settings.about.openSource')}
      description={t('settings.about.openSourceIntro')}
      testId="open-source-licenses"
      footer={
        <Button data-testid="open-source-licenses-done" onClick={onClose}>
          {t('common.close')}
        </Button>
      }
    >
      <p className="open-source__note" data-testid="open-source-licenses-note">
        {t('preferences.about.fontLicenses')} {t('preferences.about.samplePhotos')}
      </p>
      <ComponentList heading={t('settings.about.openSourceApp')} testId="open-source-licenses-app" components={interfaceComponents} />
      <ComponentList heading={t('settings.about.openSourceEngine')} testId="open-source-licenses-engine" components={nativeComponents} />
    </DialogFrame>
  );
}

function ComponentList({ heading, testId, components }: { heading: string; testId: string; components: readonly OpenSourceComponent[] }) {
  const headingId = `${testId}-heading`;
  return (
    <section className="open-source__section">
      <h3 className="open-source__heading" id={headingId}>
        {heading}
      </h3>
      <ul className="open-source__list" data-testid={testId} aria-labelledby={headingId}>
        {components.map((c) => (
          <li key={`${c.name}@${c.version}`} className="open-source__entry">
            <span className="open-source__name">{c.name}</span>
            <span className="open-source__version">{c.version}</span>
            <span className="open-source__license">{c.license}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
