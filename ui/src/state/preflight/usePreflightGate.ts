// A window's preflight gate: runs the preflight of the open album while the window is enabled,
// keeps the result and the photographer's acknowledgements (reset by every new result), and
// records the acknowledged gutter faces before a print export.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { LabProfile, PreflightIssue, PreflightResult } from '../../bridge';
import type { Album } from '../../engine/album';
import { useAlbumDocument } from '../album/documentStore';
import { usePhotoLibrary } from '../library/libraryStore';
import { useProjectStore } from '../project/projectStore';
import { useReadRoots } from '../project/readRootsStore';
import {
  acknowledgeIssue,
  exportAssets,
  forgetPreflight,
  gateView,
  runPreflight,
  type GateState,
  type GateView,
  type PreflightInputs,
} from './preflightModel';

export interface PreflightGate {
  state: GateState;
  view: GateView;
  projectPath: string | null;
  refresh: () => void;
  continueAnyway: () => void;
  setAcknowledgedGutter: (value: boolean) => void;
  /** Records every acknowledged gutter face that names its spread and element, one after the other. */
  recordGutterAcknowledgements: () => Promise<void>;
}

interface Settled {
  inputs: PreflightInputs | null;
  revision: number;
  result: PreflightResult | null;
  error: string | null;
  /** Counts the settled runs; acknowledgements name the run they were given for. */
  serial: number;
}

export function usePreflightGate(
  enabled: boolean,
  opts: { summarizeWarnings?: boolean; labProfile?: LabProfile | null } = {},
): PreflightGate {
  const album = useAlbumDocument((s) => s.album);
  const projectPath = useProjectStore((s) => s.currentProjectPath);
  const photos = usePhotoLibrary((s) => s.assets);
  const labProfile = opts.labProfile ?? null;
  const inputs = useMemo<PreflightInputs>(
    () => ({ album, projectPath, assets: exportAssets(photos), labProfile }),
    [album, projectPath, photos, labProfile],
  );
  const [revision, setRevision] = useState(0);
  const [settled, setSettled] = useState<Settled>({ inputs: null, revision: 0, result: null, error: null, serial: 0 });
  // The acknowledgements belong to one result: a new result starts them afresh.
  const [acks, setAcks] = useState({ of: -1, acknowledged: false, acknowledgedGutter: false });

  useEffect(() => {
    if (!enabled) return;
    let live = true;
    runPreflight(inputs)
      .then((result) => live && setSettled((s) => ({ inputs, revision, result, error: null, serial: s.serial + 1 })))
      .catch((error: unknown) => {
        if (!live) return;
        const message = error instanceof Error && error.message ? error.message : 'Preflight failed.';
        setSettled((s) => ({ inputs, revision, result: null, error: message, serial: s.serial + 1 }));
      });
    return () => {
      live = false;
    };
  }, [enabled, inputs, revision]);

  const current = settled.inputs === inputs && settled.revision === revision;
  const result = current ? settled.result : null;
  const mine = current && result !== null && acks.of === settled.serial;
  const state: GateState = {
    result,
    loading: enabled && !current,
    error: current ? settled.error : null,
    acknowledged: mine && acks.acknowledged,
    acknowledgedGutter: mine && acks.acknowledgedGutter,
  };

  const refresh = useCallback(() => {
    forgetPreflight(inputs);
    setRevision((r) => r + 1);
  }, [inputs]);

  const view = gateView(state, { summarizeWarnings: opts.summarizeWarnings === true, projectSaved: projectPath !== null });

  const recordGutterAcknowledgements = useCallback(async () => {
    if (!projectPath || !view.gutterOnlyBlocking || !state.acknowledgedGutter) return;
    const named = view.gutterIssues.filter((i: PreflightIssue) => i.spreadId && i.elementId);
    for (const issue of named) await acknowledgeIssue(projectPath, issue);
  }, [projectPath, view.gutterOnlyBlocking, view.gutterIssues, state.acknowledgedGutter]);

  // A granted folder may let the check read photos it could not read before.
  const permissions = useReadRoots((s) => s.revision);
  const seenPermissions = useRef(permissions);
  useEffect(() => {
    if (seenPermissions.current === permissions) return;
    seenPermissions.current = permissions;
    refresh();
  }, [permissions, refresh]);

  return {
    state,
    view,
    projectPath,
    refresh,
    continueAnyway: () => setAcks({ of: settled.serial, acknowledged: true, acknowledgedGutter: state.acknowledgedGutter }),
    setAcknowledgedGutter: (value) => setAcks({ of: settled.serial, acknowledged: state.acknowledged, acknowledgedGutter: value }),
    recordGutterAcknowledgements,
  };
}

/** What the preflight panel shows and does inside the window that embeds it. */
export interface PreflightPanelProps {
  gate: PreflightGate;
  album: Album;
  onNavigate: () => void;
  /** Starts the export past the warnings (the issue dialog's "Export Anyway"); none offers no such button. */
  onExportAnyway?: () => void;
  /** An export is running: "Export Anyway" waits and says so. */
  exporting?: boolean;
  /** Why the embedding window cannot export even past the warnings (no folder, no format…); null when it can. */
  anywayHeldBy?: string | null;
}
