// The photo analysis of the library's photos: the estimate asked before a run, and the badge
// with its progress, Stop and the last error while a run or the detailed face scan goes on.
import { useEffect, useMemo } from 'react';
import { formatFixed, t as translate, useT } from '../../i18n';
import { isInShell } from '../../bridge';
import { askConfirm } from '../../state/dialogs/store';
import {
  analysisProgressView,
  analyzePhotos,
  cancelAnalysis,
  runEstimate,
  estimateRate,
  hydrateCachedAnalysisIds,
  useAnalyses,
} from '../../state/analysis/analysisStore';
import { assetsFor } from '../../state/analysis/quickAdjust';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { projectStore } from '../../state/project/projectStore';
import { Button } from '../../components/actions/Button';

/** The photos an analysis covers: the selection, else the whole library. */
function analysisPhotoIds(): string[] {
  const { selectedIds, assets } = usePhotoLibrary.getState();
  return selectedIds.length > 0 ? [...selectedIds] : assets.map((p) => p.id);
}

/** Asks with the estimate, then starts the run. */
export async function startAnalysisWithEstimate(): Promise<void> {
  const ids = analysisPhotoIds();
  if (ids.length === 0 || !isInShell()) return;
  // A speed is called measured only once a run was timed here; before, the estimate is a first guess.
  const { rate, measured } = estimateRate(useAnalyses.getState());
  const estimate = runEstimate(ids.length, rate, measured);
  const time =
    'seconds' in estimate
      ? translate('analysis.estimate.timeSeconds', { count: ids.length, seconds: estimate.seconds })
      : translate('analysis.estimate.time', { count: ids.length, minutes: estimate.minutes });
  const speed = measured ? translate('analysis.estimate.rate', { rate: formatFixed(rate, 1) }) : translate('analysis.estimate.unmeasured');
  const confirmed = await askConfirm({
    title: translate('library.analyze'),
    message: `${time} ${speed}`,
    confirmLabel: translate('analysis.estimate.start'),
    cancelLabel: translate('common.cancel'),
    destructive: false,
  });
  if (!confirmed) return;
  await analyzePhotos(ids, projectStore.get().currentProjectPath ?? null, assetsFor(ids));
}

export function AnalysisBadge() {
  const t = useT();
  const state = useAnalyses();
  const assets = usePhotoLibrary((s) => s.assets);
  const photoIds = useMemo(() => assets.map((p) => p.id), [assets]);
  // Analyses cached in earlier runs count from the start, without a run in this one.
  useEffect(() => void hydrateCachedAnalysisIds(photoIds), [photoIds]);
  const running = state.status === 'running';
  const view = analysisProgressView(state, photoIds);
  if (state.status === 'idle' && state.detailStatus === 'idle' && view.analyzed === 0 && !state.error) return null;
  const detail = state.detailStatus === 'running' && state.detailTotal > 0 && !running;
  return (
    <div className="library-analysis" data-testid="analysis-badge" data-tip={t('analysis.badge.hint')}>
      <span>
        {detail
          ? t('analysis.badge.detail', { completed: state.detailCompleted, total: state.detailTotal })
          : t('analysis.badge.progress', { analyzed: view.analyzed, total: view.total })}
      </span>
      <progress max={100} value={detail ? Math.min(100, Math.round((state.detailCompleted / state.detailTotal) * 100)) : view.percent} />
      {running && (
        <Button small data-testid="analysis-stop" onClick={() => void cancelAnalysis()}>
          {t('analysis.stop')}
        </Button>
      )}
      {state.error && (
        <span className="library-analysis__error" role="alert" data-testid="analysis-error">
          {state.error}
        </span>
      )}
    </div>
  );
}
