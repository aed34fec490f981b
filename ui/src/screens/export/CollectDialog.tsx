// The collect dialog: copies every source photo the album uses into one folder with a list
// file. A saved project is first estimated (a dry run), then copied; an unsaved album is
// copied at once. The copy reports progress and can be stopped.
import { useState } from 'react';
import {
  Channel,
  invoke,
  isInShell,
  openOneDialog,
  type CollectResult,
  type CollectSummary,
  type ExportProgress,
  type JsonObject,
} from '../../bridge';
import { useCollectBinding, useCollectDialog } from './exportBinding';
import { formatFixed, useT } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { DialogFrame } from '../../components/dialogs';
import { errorText } from '../../state/notices/errorText';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { exportAssets } from '../../state/preflight/preflightModel';
import { useProjectStore } from '../../state/project/projectStore';
import { usePreferences } from '../../state/settings/preferencesStore';
import { exportCall, useExportStore } from '../../state/export/exportStore';
import { HelpButton } from '../../components/help/HelpButton';
import { Button } from '../../components/actions/Button';

export { openCollectDialog, useCollectDialog } from './exportBinding';
const closeCollectDialog = () => useCollectDialog.setState({ open: false });

type Phase = 'idle' | 'estimating' | 'copying';
type Outcome = (CollectSummary | CollectResult) & { projectPath?: string | null };

/** The distinct photos the album uses, in its spreads and on its cover. */
export function usedPhotoIds(album: { spreads: { elements: { kind: string; photoId?: unknown }[] }[]; cover: unknown }): string[] {
  const ids = new Set<string>();
  const visit = (elements: unknown) => {
    if (!Array.isArray(elements)) return;
    for (const e of elements as { kind?: string; photoId?: unknown }[])
      if (e.kind === 'image' && typeof e.photoId === 'string' && e.photoId) ids.add(e.photoId);
  };
  for (const s of album.spreads) visit(s.elements);
  if (album.cover && typeof album.cover === 'object') visit((album.cover as { elements?: unknown }).elements);
  return [...ids];
}

const HUGE_MB = 10_000;

function initialDestination(): string {
  const fromWindow = useExportStore.getState().outputDir.trim();
  if (fromWindow) return fromWindow;
  const pref = usePreferences.getState().preferences.export.outputFolder;
  return typeof pref === 'string' ? pref : '';
}

/** The dialog with its binding. */
export function CollectDialog() {
  useCollectBinding();
  return <CollectWindow />;
}

/** The dialog itself; its binding runs from the start. */
export function CollectWindow() {
  const open = useCollectDialog((s) => s.open);
  return open ? <CollectBody /> : null;
}

function CollectBody() {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const projectPath = useProjectStore((s) => s.currentProjectPath);
  const photos = usePhotoLibrary((s) => s.assets);
  const [destination, setDestination] = useState(initialDestination);
  const [phase, setPhase] = useState<Phase>('idle');
  const [includeAnalysis, setIncludeAnalysis] = useState(false);
  const [includeSnapshots, setIncludeSnapshots] = useState(false);
  const [estimate, setEstimate] = useState<CollectResult | null>(null);
  const [result, setResult] = useState<Outcome | null>(null);
  const [progress, setProgress] = useState<ExportProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [stopRequested, setStopRequested] = useState(false);
  const count = usedPhotoIds(album).length;
  const saved = projectPath !== null;

  const changed = () => {
    setEstimate(null);
    setResult(null);
  };
  const failed = (e: unknown) => setError(e instanceof Error ? e.message : String(e));

  const copy = async (call: (progress: Channel<ExportProgress>) => Promise<Outcome>) => {
    setPhase('copying');
    setError(null);
    setResult(null);
    setStopRequested(false);
    setProgress({ completed: 0, total: count, stage: 'collecting', label: '' });
    const channel = new Channel<ExportProgress>((p) => setProgress(p));
    try {
      setResult(await exportCall(() => call(channel)));
      setEstimate(null);
    } catch (e) {
      failed(e);
    } finally {
      channel.close();
      setPhase('idle');
    }
  };

  const press = async () => {
    if (!saved) {
      await copy((progress) =>
        invoke('collect_assets', {
          album: album as unknown as JsonObject,
          destinationDir: destination,
          progress,
          projectPath: null,
          assets: exportAssets(photos) as unknown as JsonObject[],
        }),
      );
    } else if (!estimate) {
      setPhase('estimating');
      setError(null);
      // The dry run reports nothing; the command still takes a channel.
      const quiet = new Channel();
      try {
        setEstimate(
          await exportCall(() =>
            invoke('collect_project', {
              projectPath,
              targetDir: destination,
              options: { includeAnalysis, includeSnapshots, dryRun: true },
              progress: quiet,
            }),
          ),
        );
      } catch (e) {
        failed(e);
      } finally {
        quiet.close();
        setPhase('idle');
      }
    } else {
      await copy((progress) =>
        invoke('collect_project', {
          projectPath,
          targetDir: destination,
          options: { includeAnalysis, includeSnapshots, dryRun: false },
          progress,
        }),
      );
    }
  };

  const stop = () => {
    setStopRequested(true);
    if (isInShell()) invoke('cancel_collect').catch(() => undefined);
  };

  const label =
    phase === 'estimating'
      ? t('export.collect.estimating')
      : phase === 'copying'
        ? t('common.loading')
        : !saved
          ? t('export.collect.run')
          : estimate
            ? t('export.collect.confirm', { count })
            : t('export.collect.estimate');
  const percent = progress && progress.total > 0 ? Math.round((progress.completed / progress.total) * 100) : 0;
  const copying = phase === 'copying';
  const shownError = error ? errorText(error, t) : null;

  const footer = (
    <div className="export-footer">
      <span className="export-footer__reason">{t('export.collect.summaryLine', { count, folder: destination.trim() || '—' })}</span>
      <Button disabled={copying} onClick={closeCollectDialog}>
        {t('common.close')}
      </Button>
      <Button
        look="primary"
        data-testid="collect-run"
        disabled={phase !== 'idle' || destination.trim() === '' || count === 0}
        onClick={() => void press()}
      >
        {label}
      </Button>
    </div>
  );

  return (
    <DialogFrame
      open
      onClose={() => !copying && closeCollectDialog()}
      kind="form"
      size="md"
      title={t('export.collect.title')}
      description={t('export.collect.subtitle', { count })}
      testId="collect-dialog"
      footer={footer}
    >
      <div className="collect">
        <p>{t('export.collect.description')}</p>
        <div className="export-window__row">
          <label className="export-window__folder">
            {t('export.collect.destination')}
            <input
              type="text"
              data-testid="collect-destination"
              value={destination}
              disabled={copying}
              onChange={(e) => {
                setDestination(e.target.value);
                changed();
              }}
            />
          </label>
          <Button
            disabled={copying}
            onClick={() =>
              void openOneDialog({ directory: true, title: t('export.collect.destination') })
                .then((dir) => {
                  if (!dir) return;
                  setDestination(dir);
                  changed();
                })
                .catch(() => undefined)
            }
          >
            {t('export.browse')}
          </Button>
        </div>
        {saved && (
          <div className="export-window__sub">
            <label>
              <input
                type="checkbox"
                data-testid="collect-analysis"
                checked={includeAnalysis}
                disabled={phase !== 'idle'}
                onChange={(e) => (setIncludeAnalysis(e.target.checked), changed())}
              />
              {t('export.collect.includeAnalysis')}
            </label>
            <label>
              <input
                type="checkbox"
                checked={includeSnapshots}
                disabled={phase !== 'idle'}
                onChange={(e) => (setIncludeSnapshots(e.target.checked), changed())}
              />
              {t('export.collect.includeSnapshots')}
            </label>
          </div>
        )}
        {estimate && (
          <div data-testid="collect-estimate">
            <p>{t('export.collect.estimateSize', { size: formatFixed(estimate.estimatedSizeMb, 2) })}</p>
            <p className="export-window__note">{t('export.collect.estimateHint')}</p>
            {estimate.estimatedSizeMb >= HUGE_MB && (
              <p className="export-window__warning">
                {t('export.collect.hugeWarning', { size: formatFixed(estimate.estimatedSizeMb, 0) })}
              </p>
            )}
          </div>
        )}
        {copying && (
          <div className="export-footer" data-testid="collect-progress">
            <span>
              {progress && progress.stage !== 'collecting'
                ? t('export.progress', { completed: progress.completed, total: progress.total })
                : t('common.loading')}
            </span>
            <progress className="export-footer__bar" max={100} value={percent} />
            <Button data-testid="collect-stop" disabled={stopRequested} onClick={stop}>
              {stopRequested ? t('export.cancelling') : t('export.cancelExport')}
            </Button>
          </div>
        )}
        {shownError && (
          <div className="export-window__result export-window__result--error" role="alert" data-testid="collect-error">
            <p>
              {t('export.error', { message: shownError.text })} <HelpButton topic="exportProblems" testId="collect-error-help" />
            </p>
            <details>
              <summary>{t('export.details')}</summary>
              <code>{shownError.detail}</code>
            </details>
          </div>
        )}
        {result && (
          <div className="export-window__result" data-testid="collect-result">
            <p>
              {result.cancelled
                ? t('export.collect.cancelled', { count: result.files.length })
                : t('export.collect.success', { count: result.files.length })}
            </p>
            <p>{result.manifestPath}</p>
            {result.projectPath && <p>{result.projectPath}</p>}
            {result.missing.length > 0 && (
              <p className="export-window__warning">{t('export.collect.missing', { count: result.missing.length })}</p>
            )}
            {result.fingerprintMismatches.length > 0 && (
              <p className="export-window__warning">{t('export.collect.mismatch', { count: result.fingerprintMismatches.length })}</p>
            )}
          </div>
        )}
      </div>
    </DialogFrame>
  );
}
