// The help button beside a message: it opens the help topic, and is visibly unavailable until
// the help pages are there.
import { CircleHelp } from 'lucide-react';
import { useT } from '../../i18n';
import { appActions } from '../../state/world/appWorld';
import { GatedButton, useProvided } from '../actions/Gated';

/** A help button for a topic; visibly unavailable until the help pages are there. */
export function HelpButton({ topic, testId }: { topic: string; testId: string }) {
  const t = useT();
  const available = useProvided('openHelp');
  return (
    <GatedButton
      available={available}
      className="button button--quiet preflight__help"
      data-testid={testId}
      aria-label={t('menu.native.help')}
      title={t('menu.native.help')}
      onClick={() => appActions().openHelp(topic)}
    >
      <CircleHelp size={14} aria-hidden />
    </GatedButton>
  );
}
