// Pieces shared by the output panel and the client list: the folder chooser, the running
// view, the report and the failure.
import { useEffect, useState } from 'react';
import { openOneDialog } from '../../bridge';
import type { CullOutputReport } from '../../bridge';
import type { TranslateFn } from '../../i18n';
import { cullOutputStore, useCullOutputStore } from '../../state/culling/cullOutputStore';
import { errorText } from '../../state/notices/errorText';
import { outputErrorKey, overallProgress, reportLines, shownNames, stepSecondsLeft } from '../../engine/culling/cullOutput';
import { Button } from '../../components/actions/Button';

export async function chooseFolder(t: TranslateFn): Promise<string | null> {
  try {
    return await openOneDialog({ directory: true, title: t('cullOutput.chooseFolder') });
  } catch {
    return null;
  }
}

export function RunningView({ t }: { t: TranslateFn }) {
  const progress = useCullOutputStore((s) => s.progress);
  const stepStart = useCullOutputStore((s) => s.stepStart);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, []);
  const share = overallProgress(progress);
  const left = stepSecondsLeft(progress, stepStart, now);
  const at = progress ? progress.steps.indexOf(progress.step) : -1;
  return (
    <div className="cull-output__running" data-testid="cull-output-running">
      {!progress ? (
        <p>{t('cullOutput.preparing')}</p>
      ) : (
        <>
          <ol>
            {progress.steps.map((step, i) => (
              <li key={step} className={i < at ? 'is-done' : i === at ? 'is-now' : ''}>
                {t(`cullOutput.step.${step}`)} {i < at && t('cullOutput.stepDone')}
              </li>
            ))}
          </ol>
          <p>
            {t('cullOutput.stepOf', {
              step: Math.max(1, at + 1),
              steps: progress.steps.length,
              done: progress.done,
              total: progress.total,
            })}
          </p>
        </>
      )}
      <progress max={100} value={Math.round(share * 100)} data-testid="cull-output-progress" />
      <span data-testid="cull-output-percent"> {Math.round(share * 100)} %</span>
      <p className="export-window__hint">
        {left === null
          ? t('cullOutput.eta.measuring')
          : left >= 60
            ? t('cullOutput.eta.min', { count: Math.round(left / 60) })
            : t('cullOutput.eta.sec', { count: Math.ceil(left) })}
      </p>
      <p className="export-window__note">{t('cullOutput.keepCulling')}</p>
      <Button data-testid="cull-output-stop" onClick={() => cullOutputStore().stop()}>
        {t('cullOutput.stop')}
      </Button>
    </div>
  );
}

function Names({ names, t }: { names: string[]; t: TranslateFn }) {
  const [all, setAll] = useState(false);
  const { shown, more } = shownNames(names, all);
  return (
    <span className="cull-output__names">
      {' '}
      {shown}
      {more > 0 && (
        <>
          {' '}
          {t('cullOutput.names.more', { count: more })}{' '}
          <Button look="quiet" onClick={() => setAll(true)}>
            {t('cullOutput.names.show')}
          </Button>
        </>
      )}
    </span>
  );
}

export function ReportView({ report, t }: { report: CullOutputReport; t: TranslateFn }) {
  return (
    <ul className="cull-output__report" data-testid="cull-output-report">
      {reportLines(report).map((line) => (
        <li
          key={line.key}
          className={line.warn ? 'export-window__warning' : undefined}
          data-testid={`cull-report-${line.key.split('.').pop()}`}
        >
          {[t(line.key, line.values), ...(line.extra ?? []).map((e) => t(e.key, e.values))].join(' · ')}
          {line.names && <Names names={line.names} t={t} />}
        </li>
      ))}
    </ul>
  );
}

export function FailureView({ error, t }: { error: string; t: TranslateFn }) {
  const own = outputErrorKey(error);
  return (
    <div className="export-window__result export-window__result--error" role="alert" data-testid="cull-output-failed">
      <p>{t('cullOutput.failed')}</p>
      <p>{own ? t(own) : errorText(error, t).text}</p>
    </div>
  );
}
