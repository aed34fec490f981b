// The "Templates…" entry of the spread inspector's Layout section.
import { useT } from '../../../i18n';

export function TemplatesButton() {
  const t = useT();
  return (
    <button type="button" className="inspector-button inspector-button--small" aria-disabled data-tip={t('templates.unavailable')} data-testid="layout-templates-open">
      {t('templates.open')}
    </button>
  );
}
