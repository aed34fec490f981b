// The "How to Fix It" link beside a message: it opens the help topic, and is visibly
// unavailable until the help pages are there.
import { useT } from '../../i18n';
import { appActions } from '../../state/world/appWorld';
import { GatedButton, useProvided } from '../actions/Gated';

/** The "How to Fix It" link of a help topic. */
export function HowToFix({ topic }: { topic: string }) {
  const t = useT();
  const available = useProvided('openHelp');
  return (
    <GatedButton
      available={available}
      className="button button--link button--small"
      data-testid="how-to-fix"
      data-topic={topic}
      onClick={() => appActions().openHelp(topic)}
    >
      {t('help.howToFix')}
    </GatedButton>
  );
}
