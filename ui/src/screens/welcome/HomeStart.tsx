import { Check } from 'lucide-react';
import { useT } from '../../i18n';
import { appActions, useAppFacts } from '../../state/world/appWorld';
import { GatedButton, useProvided } from '../../components/actions/Gated';
import { useActionAvailable } from '../../commands/actionManager';
import { START_STEPS, setChecklistHidden, type StepId } from '../../state/welcome/gettingStarted';

interface Props {
  busy: boolean;
  /** Whether each step's button has its screen yet. */
  available: Record<StepId, boolean>;
  onStart(step: StepId): void;
  onTour(): void;
}

export function HomeStart({ busy, available, onStart, onTour }: Props) {
  const t = useT();
  const helpAvailable = useProvided('openHelp');
  const tourAvailable = useActionAvailable('help.quickTour');
  const flags = useAppFacts((s) => s.gettingStarted);
  const galleriesConfigured = useAppFacts((s) => s.galleriesConfigured);
  if (flags.hidden) return null;
  const done = START_STEPS.filter((s) => flags[s.flag]).length;
  const complete = done === START_STEPS.length;
  return (
    <section
      className="home-start"
      data-testid="home-start"
      data-complete={complete ? 'true' : undefined}
      aria-labelledby="home-start-title"
    >
      <header className="home-start__header">
        <h2 id="home-start-title" className="home-start__title">
          {t('home.start.title')}
        </h2>
        <p className="home-start__status" data-testid="home-start-status">
          {complete
            ? t('home.start.complete', { menu: `${t('menu.native.help')} › ${t('menu.native.gettingStarted')}` })
            : t('home.start.progress', { done, total: START_STEPS.length })}
        </p>
        <button
          type="button"
          className={complete ? 'button' : 'button button--quiet'}
          data-testid="home-start-close"
          onClick={() => setChecklistHidden(true)}
        >
          {t('common.close')}
        </button>
      </header>
      <ol className="stack-list">
        {START_STEPS.map((step) => {
          const isDone = flags[step.flag];
          const galleryOff = step.id === 'gallery' && !galleriesConfigured;
          return (
            <li key={step.id} className="home-start__step" data-testid={`home-start-${step.id}`} data-done={isDone ? 'true' : 'false'}>
              <span className={isDone ? 'tick tick--done' : 'tick'} aria-hidden="true">
                {isDone && <Check size={12} />}
              </span>
              <span className="visually-hidden">{t(isDone ? 'home.start.ticked' : 'home.start.unticked')}</span>
              <div className="home-start__text">
                <strong>{t(step.titleKey)}</strong>
                <span>{t(step.bodyKey)}</span>
                {galleryOff && (
                  <span className="home-start__note" data-testid="home-start-gallery-off">
                    {t('home.gallery.disabled')}
                  </span>
                )}
              </div>
              <div className="home-start__actions">
                <GatedButton
                  available={helpAvailable}
                  className="button button--quiet"
                  data-testid={`home-start-${step.id}-help`}
                  aria-label={t('home.start.howToLabel', { title: t(step.titleKey) })}
                  onClick={() => appActions().openHelp(step.topic)}
                >
                  {t('help.howTo')}
                </GatedButton>
                {step.id === 'album' && (
                  <GatedButton
                    available={tourAvailable}
                    className="button button--quiet"
                    data-testid="home-start-tour"
                    title={t('tour.title')}
                    disabled={busy}
                    onClick={onTour}
                  >
                    {t('home.start.show')}
                  </GatedButton>
                )}
                <GatedButton
                  available={available[step.id]}
                  className="button"
                  data-testid={`home-start-${step.id}-go`}
                  disabled={busy || galleryOff}
                  onClick={() => onStart(step.id)}
                >
                  {t(step.buttonKey)}
                </GatedButton>
              </div>
            </li>
          );
        })}
      </ol>
    </section>
  );
}
