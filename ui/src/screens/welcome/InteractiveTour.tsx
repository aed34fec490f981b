// The four-step tour laid over the album editor.
import { useEffect, useLayoutEffect, useState } from 'react';
import { X } from 'lucide-react';
import { useT } from '../../i18n';
import { TOUR_CARD, TOUR_STEPS, tourCardPosition, useTourStore, type Rect } from '../../state/welcome/tourStore';
import { Button } from '../../components/actions/Button';

function measure(testId: string): Rect | null {
  const element = document.querySelector(`[data-testid="${testId}"]`);
  if (!element) return null;
  const r = element.getBoundingClientRect();
  if (r.width < 8 || r.height < 8) return null;
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

export function InteractiveTour() {
  const t = useT();
  const { isOpen, step, next, back, finish, close } = useTourStore();
  const index = Math.min(step, TOUR_STEPS.length - 1);
  const current = TOUR_STEPS[index];
  const last = index >= TOUR_STEPS.length - 1;
  const [target, setTarget] = useState<Rect | null>(null);
  const [size, setSize] = useState({ w: window.innerWidth, h: window.innerHeight });

  useLayoutEffect(() => {
    if (!isOpen) return;
    const update = () => {
      setTarget(measure(current.target));
      setSize({ w: window.innerWidth, h: window.innerHeight });
    };
    update();
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, [isOpen, current.target]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'ArrowRight' || event.key === 'Enter') {
        event.preventDefault();
        event.stopPropagation();
        if (last) finish();
        else next();
      } else if (event.key === 'ArrowLeft') {
        event.preventDefault();
        event.stopPropagation();
        back();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [isOpen, last, next, back, finish, close]);

  if (!isOpen) return null;
  const position = tourCardPosition(target, size.w, size.h);
  const o = TOUR_CARD.outline;
  return (
    <div className="tour" data-testid="interactive-tour" role="dialog" aria-modal="true" aria-label={t('tour.title')}>
      <div className={target ? 'tour__backdrop tour__backdrop--light' : 'tour__backdrop'} data-testid="tour-backdrop" />
      {target && (
        <div
          className="tour__highlight"
          data-testid="tour-highlight"
          style={{ left: target.left - o, top: target.top - o, width: target.width + 2 * o, height: target.height + 2 * o }}
        />
      )}
      <div
        className="tour__card"
        data-testid="tour-card"
        data-tour-step={index + 1}
        style={{ left: position.left, top: position.top, width: TOUR_CARD.width }}
      >
        <header className="tour__header">
          <span className="tour__title">{t('tour.title')}</span>
          <span className="tour__progress" data-testid="tour-progress">
            {t('tour.step', { current: index + 1, total: TOUR_STEPS.length })}
          </span>
          <button type="button" className="icon-button" data-testid="tour-close" aria-label={t('tour.skip')} onClick={close}>
            <X size={14} aria-hidden="true" />
          </button>
        </header>
        <h2 className="tour__step-title">{t(current.titleKey)}</h2>
        <p className="tour__body">{t(current.bodyKey)}</p>
        <footer className="tour__footer">
          <Button look="quiet" data-testid="tour-back" disabled={index === 0} onClick={back}>
            {t('tour.back')}
          </Button>
          <span className="tour__dots" aria-hidden="true">
            {TOUR_STEPS.map((s, i) => (
              <span key={s.id} className={i === index ? 'tour__dot tour__dot--current' : 'tour__dot'} />
            ))}
          </span>
          {last ? (
            <Button look="primary" data-testid="tour-finish" onClick={finish}>
              {t('tour.finish')}
            </Button>
          ) : (
            <Button look="primary" data-testid="tour-next" onClick={next}>
              {t('tour.next')}
            </Button>
          )}
        </footer>
      </div>
    </div>
  );
}
