// The preflight side panel of the export window: the summary of the result, the first issues
// with a button to their spread or the cover, "Continue Anyway" for warnings, and the full
// list ("Show Issues…") sorted by level, where the gutter faces are ticked as intentional.
import { Folder } from 'lucide-react';
import { useState } from 'react';
import type { PreflightIssue } from '../../bridge';
import { coverAsSpread, isRecord, type Album, type CoverSpec } from '../../engine/album';
import { formatPercent, useT, type TranslateFn } from '../../i18n';
import { updateSpine } from '../../state/album/cover/coverActions';
import { goToCover, goToSpread } from '../../state/album/navigation';
import { DialogFrame } from '../../components/dialogs';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { readRoots } from '../../state/project/readRootsStore';
import { FramePreview, spreadFrames } from '../../components/preview/FramePreview';
import { FaceDiagramView } from './FaceDiagramView';
import { HelpButton } from '../../components/help/HelpButton';
import { faceDiagram } from '../../state/preflight/faceDiagram';
import { GUTTER_FACE, locateIssue, shortWording, summarize, wordIssue } from '../../state/preflight/preflightModel';
import type { PreflightPanelProps } from '../../state/preflight/usePreflightGate';
import './preflight.css';
import { Button } from '../../components/actions/Button';

const SIDE_PANEL_ISSUES = 4;
const LEVEL_ORDER: Record<PreflightIssue['level'], number> = { blocking: 0, warning: 1, info: 2 };

export function issueMessage(issue: PreflightIssue, t: TranslateFn): string {
  const { key, params } = wordIssue(issue, t, (percent) => formatPercent(percent));
  return t(key, params);
}

/** The first clause of an issue's message, whatever its values hold. */
function issueShortMessage(issue: PreflightIssue, t: TranslateFn): string {
  return shortWording(
    wordIssue(issue, t, (percent) => formatPercent(percent)),
    t,
  );
}

/** What the photographer can do about a face issue, shown under it; null for other issues. */
function faceHint(issue: PreflightIssue, t: TranslateFn): string | null {
  if (issue.code === GUTTER_FACE) return t('export.preflight.gutter_face_hint');
  if (issue.code === 'preflight.face_cut') return t('export.preflight.face_cut_hint');
  return null;
}

function OpenButton({ issue, album, t, onNavigate }: { issue: PreflightIssue; album: Album; t: TranslateFn; onNavigate: () => void }) {
  const at = locateIssue(issue, album);
  if (!at) return null;
  return (
    <Button
      small
      data-testid="preflight-open"
      onClick={() => {
        onNavigate();
        if (at.kind === 'cover') goToCover();
        else goToSpread(at.index);
      }}
    >
      {at.kind === 'cover' ? t('cover.nav.title') : t('exportWindow.preflight.openSpread')}
    </Button>
  );
}

/** The picture beside an issue of the full list: its face diagram, a folder, or its spread or the cover. */
function IssuePicture({ issue, album }: { issue: PreflightIssue; album: Album }) {
  if (faceDiagram(issue)) return <FaceDiagramView issue={issue} />;
  if (issue.code === 'preflight.permission_pending') return <Folder size={20} aria-hidden className="preflight__folder" />;
  const at = locateIssue(issue, album);
  const background = String(album.settings.backgroundColor ?? '#ffffff');
  const spread =
    at?.kind === 'spread'
      ? album.spreads[at.index]
      : at?.kind === 'cover' && isRecord(album.cover)
        ? coverAsSpread(album.cover as unknown as CoverSpec, background)
        : null;
  if (!spread) return null;
  return (
    <span className="preflight__thumb" data-testid="preflight-thumb">
      <FramePreview geometry={spread.geometryMm} frames={spreadFrames(spread.elements)} width={110} background={background} />
    </span>
  );
}

/** Asks for the folders of the photos that wait for permission; the gate runs again once one is granted. */
function GrantButton({ projectPath }: { projectPath: string | null }) {
  const t = useT();
  const photos = usePhotoLibrary((s) => s.assets);
  return (
    <Button data-testid="preflight-grant" onClick={() => void readRoots.promptForDocument(projectPath, photos)}>
      {t('export.preflight.grant_permission')}
    </Button>
  );
}

export type { PreflightPanelProps } from '../../state/preflight/usePreflightGate';

export function PreflightPanel({ gate, album, onNavigate, onExportAnyway, exporting = false, anywayHeldBy = null }: PreflightPanelProps) {
  const t = useT();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [listShown, setListShown] = useState(false);
  const { state, view } = gate;
  const body = () => {
    if (state.loading) return <p data-testid="preflight-running">{t('export.preflight.running')}</p>;
    if (state.error)
      return (
        <p className="preflight__error" data-testid="preflight-error">
          {state.error}
        </p>
      );
    if (!state.result) return null;
    const summary = summarize(state.result, album);
    if (summary.clean) return <p data-testid="preflight-clean">{t('export.preflight.clean')}</p>;
    const issues = state.result.issues;
    const firstBlocking = issues.find((i) => i.level === 'blocking');
    const fixFirst = issues.some((i) => i.level === 'blocking' && i.code !== GUTTER_FACE);
    // "Fix Issues": the first issue that blocks, on its spread or the cover.
    const fix = () => {
      const at = firstBlocking ? locateIssue(firstBlocking, album) : null;
      onNavigate();
      if (at?.kind === 'cover') goToCover();
      else if (at) goToSpread(at.index);
    };
    const list = (
      <ul className="preflight__issues" data-testid="preflight-issues">
        {issues.slice(0, SIDE_PANEL_ISSUES).map((issue, i) => {
          const hint = faceHint(issue, t);
          return (
            <li
              key={`${issue.code}-${issue.spreadId ?? ''}-${issue.elementId ?? ''}-${i}`}
              className={`preflight__issue preflight__issue--${issue.level}`}
              data-testid="preflight-issue"
              data-code={issue.code}
            >
              <span className="preflight__message">{issueShortMessage(issue, t)}</span>
              <OpenButton issue={issue} album={album} t={t} onNavigate={onNavigate} />
              {hint && (
                <span className="preflight__hint" data-testid="preflight-face-hint">
                  {hint}
                </span>
              )}
            </li>
          );
        })}
      </ul>
    );
    const line = summary.blocking
      ? t('exportWindow.preflight.blockingCount', { count: summary.blocking })
      : `${t('exportWindow.preflight.warningsShort', { count: summary.warning + summary.info })} · ${
          summary.clearSpreads === 0
            ? t('exportWindow.preflight.everySpread')
            : t('exportWindow.preflight.clearSpreads', { count: summary.clearSpreads })
        }`;
    return (
      <>
        {view.summarized ? (
          <div className="preflight__summary" data-testid="preflight-summary">
            <span>{t('gallery.preflight.summary', { count: issues.length })}</span>{' '}
            <Button look="link" data-testid="preflight-summary-toggle" aria-expanded={listShown} onClick={() => setListShown((v) => !v)}>
              {listShown ? t('gallery.preflight.hide') : t('gallery.preflight.show')}
            </Button>
          </div>
        ) : (
          <p className="preflight__summary" data-testid="preflight-summary">
            {line}{' '}
            <Button look="link" data-testid="preflight-show" onClick={() => setDialogOpen(true)}>
              {t('exportWindow.preflight.show')}
            </Button>
          </p>
        )}
        {(!view.summarized || listShown) && list}
        <div className="preflight__actions">
          {view.blocking && (
            <Button data-testid="preflight-fix" onClick={fix}>
              {t('export.preflight.fix')}
            </Button>
          )}
          {view.permissionPending && <GrantButton projectPath={gate.projectPath} />}
          {!view.blocking && view.advisories && (
            <Button data-testid="preflight-continue" onClick={gate.continueAnyway}>
              {t('export.preflight.continue')}
            </Button>
          )}
          {view.gutterOnlyBlocking && !state.acknowledgedGutter && (
            <Button onClick={() => setDialogOpen(true)}>{t('exportWindow.preflight.show')}</Button>
          )}
        </div>
        {fixFirst && (
          <p className="preflight__hint" data-testid="preflight-fix-first">
            {t('export.preflight.fixFirst')}
          </p>
        )}
        <IssueDialog
          open={dialogOpen}
          onClose={() => setDialogOpen(false)}
          gate={gate}
          album={album}
          onNavigate={onNavigate}
          onExportAnyway={onExportAnyway}
          exporting={exporting}
          anywayHeldBy={anywayHeldBy}
        />
      </>
    );
  };
  return (
    <section className="preflight" data-testid="preflight-panel" aria-label={t('export.preflight.title')}>
      <div className="preflight__head">
        <h3 className="preflight__title">{t('export.preflight.title')}</h3>
        <HelpButton topic="printCheck" testId="preflight-help" />
      </div>
      {body()}
    </section>
  );
}

/** Every issue in full, blocking first, with its picture and fixes; the gutter faces are ticked here. */
function IssueDialog({
  open,
  onClose,
  gate,
  album,
  onNavigate,
  onExportAnyway,
  exporting,
  anywayHeldBy,
}: Omit<PreflightPanelProps, 'exporting'> & { open: boolean; onClose: () => void; exporting: boolean }) {
  const t = useT();
  const { state, view } = gate;
  if (!open || !state.result) return null;
  const summary = summarize(state.result, album);
  const issues = [...state.result.issues].sort((a, b) => LEVEL_ORDER[a.level] - LEVEL_ORDER[b.level]);
  const saved = gate.projectPath !== null;
  const anywayAllowed = !exporting && !anywayHeldBy && (!view.blocking || (view.gutterOnlyBlocking && state.acknowledgedGutter && saved));
  const footer = (
    <div className="preflight-dialog__footer">
      <span className="preflight-dialog__count" data-testid="preflight-dialog-count">
        {summary.blocking > 0
          ? t('exportWindow.preflight.blockingCount', { count: summary.blocking })
          : t('exportWindow.preflight.warningCount', { count: summary.warning + summary.info })}
      </span>
      <Button data-testid="preflight-dialog-cancel" onClick={onClose}>
        {t('common.cancel')}
      </Button>
      {onExportAnyway && (
        <Button
          look="primary"
          data-testid="preflight-export-anyway"
          disabled={!anywayAllowed}
          title={anywayHeldBy ?? undefined}
          onClick={() => {
            onClose();
            if (!view.blocking) gate.continueAnyway();
            onExportAnyway();
          }}
        >
          {exporting ? t('export.preflight.acknowledging') : t('export.preflight.export_anyway')}
        </Button>
      )}
    </div>
  );
  const navigate = () => {
    onClose();
    onNavigate();
  };
  return (
    <DialogFrame
      open
      onClose={onClose}
      kind="form"
      size="lg"
      title={t('export.preflight.title')}
      description={
        summary.clearSpreads === 0
          ? t('exportWindow.preflight.modalSubtitleNoneClear', { count: summary.totalSpreads })
          : t('exportWindow.preflight.modalSubtitle', { count: summary.totalSpreads, ok: summary.clearSpreads })
      }
      testId="preflight-dialog"
      footer={footer}
    >
      <ul className="preflight__issues preflight-dialog__issues">
        {issues.map((issue, i) => {
          const gutter = issue.code === GUTTER_FACE && issue.level === 'blocking';
          return (
            <li
              key={`${issue.code}-${issue.spreadId ?? ''}-${issue.elementId ?? ''}-${i}`}
              className={`preflight__issue preflight__issue--${issue.level}`}
              data-testid="preflight-issue"
              data-code={issue.code}
            >
              <IssuePicture issue={issue} album={album} />
              <span className="preflight-dialog__text">
                <span className="preflight__badge">{t(`export.preflight.${issue.level}`)}</span>
                <span className="preflight__message">{issueMessage(issue, t)}</span>
                {faceHint(issue, t) && <span className="preflight__hint">{faceHint(issue, t)}</span>}
                {gutter && !saved && <span className="preflight__hint">{t('export.preflight.acknowledge_save_hint')}</span>}
              </span>
              <span className="preflight-dialog__actions">
                <OpenButton issue={issue} album={album} t={t} onNavigate={navigate} />
                {issue.fixAction === 'apply_auto_spine' && (
                  <Button small data-testid="preflight-fix-spine" onClick={() => void updateSpine()}>
                    {t('export.preflight.fix.apply_auto_spine')}
                  </Button>
                )}
                {issue.code === 'preflight.permission_pending' && <GrantButton projectPath={gate.projectPath} />}
                {gutter && (
                  <label
                    className="preflight__intentional"
                    title={saved ? t('export.preflight.gutter_face_acknowledge') : t('export.preflight.acknowledge_save_hint')}
                  >
                    <input
                      type="checkbox"
                      data-testid="preflight-intentional"
                      checked={state.acknowledgedGutter}
                      disabled={!saved || exporting}
                      onChange={(e) => gate.setAcknowledgedGutter(e.target.checked)}
                    />
                    {t('exportWindow.preflight.intentional')}
                  </label>
                )}
              </span>
            </li>
          );
        })}
      </ul>
    </DialogFrame>
  );
}
