// The culling export step: the output panel (sidecars, tags, selection, delivery and edit
// folders), the client list and the offline selection file, opened from the culling studio.
import { useEffect, useMemo, useState } from 'react';
import { invoke, invokeQuietly } from '../../bridge';
import type { CullColorLabel, CullEditCheck, JsonValue } from '../../bridge';
import { formatNumber, useT } from '../../i18n';
import { askConfirm, DialogFrame } from '../../components/dialogs';
import { useCullExportBinding, useCullExportWindow, type CullExportTab } from './cullExportBinding';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { useCullOutputStore, cullOutputStore } from '../../state/culling/cullOutputStore';
import { usePreferences } from '../../state/settings/preferencesStore';
import {
  LABEL_COLORS,
  LABEL_LEVELS,
  QUALITY_EDGES,
  QUALITY_JPEGS,
  QUALITY_SOURCES,
  outputChanges,
  outputCounts,
  outputFrames,
  outputRequest,
  readOutputOptions,
  writeGate,
  type CullOutputOptions,
  type FolderKind,
} from '../../engine/culling/cullOutput';
import { itemLevel } from '../../engine/culling/frameModel';
import { ClientListPanel } from './ClientListPanel';
import { chooseFolder, FailureView, ReportView, RunningView } from './cullOutputParts';
import { SelectionFilePanel } from './SelectionFilePanel';
import { RawFolderControl } from './RawFolderControl';
import './export.css';
import { Button } from '../../components/actions/Button';

export { confirmStopOutput, openCullExport, useCullExportWindow, type CullExportTab } from './cullExportBinding';

/** The window with its binding. */
export function CullExportWindow() {
  useCullExportBinding();
  return <CullExportDialog />;
}

/** The window itself; its binding runs from the start. */
export function CullExportDialog() {
  const t = useT();
  const { open, tab } = useCullExportWindow();
  const session = useCullStudioStore((s) => s.session);
  const running = useCullOutputStore((s) => s.running);
  if (!open || !session) return null;
  const close = () => useCullExportWindow.setState({ open: false });
  const tabs: [CullExportTab, string][] = [
    ['output', t('exportWindow.job.cullOutput')],
    ['client', t('exportWindow.job.clientList')],
    ['selection', t('exportWindow.job.selectionFile')],
  ];
  return (
    <DialogFrame
      open
      onClose={close}
      size="lg"
      title={t('cullOutput.title')}
      testId="cull-export-window"
      footer={
        <Button data-testid="cull-export-close" onClick={close}>
          {running ? t('exportWindow.hide') : t('common.close')}
        </Button>
      }
    >
      <div className="cull-export__tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? 'button button--primary' : 'button'}
            data-testid={`cull-export-tab-${id}`}
            onClick={() => useCullExportWindow.setState({ tab: id })}
          >
            {label}
          </button>
        ))}
      </div>
      {tab === 'output' && <OutputPanel key={session.key} />}
      {tab === 'client' && <ClientListPanel key={session.key} />}
      {tab === 'selection' && <SelectionFilePanel key={session.key} />}
    </DialogFrame>
  );
}

function OutputPanel() {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const { items } = useCullModel();
  const xmpAllowed = usePreferences((s) => s.preferences.integrations.xmpSidecars !== false);
  const store = useCullOutputStore();
  const [options, setOptions] = useState<CullOutputOptions>(() => readOutputOptions(null, xmpAllowed));
  const [sample, setSample] = useState<[number, number] | null>(null);
  const [checked, setChecked] = useState<{ key: string; check: CullEditCheck | null } | null>(null);
  const [otherShot, setOtherShot] = useState(false);
  const folders = store.folders.key === session.key ? store.folders : { selection: null, delivery: null, edit: null };

  useEffect(() => {
    let live = true;
    invoke('cull_output_options')
      .then((stored) => live && setOptions(readOutputOptions(stored, xmpAllowed)))
      .catch(() => live && setOptions(readOutputOptions(null, xmpAllowed)));
    const first = items.find((i) => itemLevel(i) === 'keep') ?? items[0];
    if (first) {
      invoke('cull_output_sample', { index: first.entry.index })
        .then((size) => live && setSample(size))
        .catch(() => undefined);
    }
    return () => {
      live = false;
    };
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const picked = useMemo(() => items.filter((i) => itemLevel(i) === 'keep'), [items]);
  const needsCheck = options.edit && picked.some((i) => !i.entry.hasRaw) && session.rawFolder !== null;
  const checkKey = needsCheck ? picked.map((i) => i.entry.index).join(',') : '';
  const check = checked && checked.key === checkKey && checkKey !== '' ? checked.check : null;
  useEffect(() => {
    if (checkKey === '') return;
    let live = true;
    const indices = checkKey.split(',').map(Number);
    invoke('cull_check_edit_copy', { indices, editFolder: null })
      .then((c) => live && setChecked({ key: checkKey, check: c }))
      .catch(() => live && setChecked({ key: checkKey, check: null }));
    return () => {
      live = false;
    };
  }, [checkKey]);

  const frames = useMemo(() => outputFrames(items, options), [items, options]);
  const counts = outputCounts(items, frames);
  const written = store.written?.key === session.key ? store.written.record : null;
  const changes = outputChanges(items, written);
  const gate = writeGate(options, folders, store.running);
  const change = (patch: Partial<CullOutputOptions>) => setOptions((o) => ({ ...o, ...patch }));
  const setFolder = async (kind: FolderKind) => {
    const path = await chooseFolder(t);
    if (path) cullOutputStore().setFolder(session.key, kind, path);
  };

  const write = async () => {
    if (!gate.ok) return;
    if (options.xmp || options.finderTags) {
      // A JPEG-only frame gets no sidecar: the count says how many do, a note how many do not.
      // When none does, the tags are all that is written.
      const xmp = options.xmp && counts.sidecars > 0;
      const which = xmp && options.finderTags ? 'both' : xmp || !options.finderTags ? 'xmp' : 'tags';
      const ok = await askConfirm({
        title: t('cullOutput.confirm.title'),
        message: [
          t(`cullOutput.confirm.${which}`, { count: which === 'xmp' ? counts.sidecars : counts.metadata }),
          options.xmp && counts.noSidecar > 0 ? t('cullOutput.noSidecar', { count: counts.noSidecar }) : null,
        ]
          .filter(Boolean)
          .join(' '),
        confirmLabel: t('cullOutput.write'),
        cancelLabel: t('common.cancel'),
      });
      if (!ok) return;
    }
    void invokeQuietly('cull_save_output_options', { options: options as unknown as JsonValue });
    void cullOutputStore().start('output', session.key, outputRequest({ items, options, folders, editOtherShot: otherShot }));
  };

  if (store.running && store.source === 'output') return <RunningView t={t} />;

  const folderRow = (kind: FolderKind, on: boolean, flag: 'selection' | 'delivery' | 'edit', label: string, note?: string) => (
    <div className="cull-output__folder" data-testid={`cull-output-folder-${kind}`}>
      <label>
        <input type="checkbox" checked={on} data-testid={`cull-output-${kind}`} onChange={(e) => change({ [flag]: e.target.checked })} />{' '}
        {label}
      </label>
      {on && (
        <>
          <Button data-testid={`cull-output-choose-${kind}`} onClick={() => void setFolder(kind)}>
            {t('cullOutput.chooseFolder')}
          </Button>
          <span className="export-window__hint" data-testid={`cull-output-path-${kind}`}>
            {folders[kind] ?? '—'}
          </span>
        </>
      )}
      {note && <p className="export-window__note">{note}</p>}
    </div>
  );

  // Sidecars are promised only when some frame gets one (a JPEG-only shoot gets none).
  const summaryParts = [options.xmp && counts.sidecars > 0 && t('cullOutput.xmp'), options.finderTags && t('cullOutput.finderTags')].filter(
    Boolean,
  ) as string[];
  const folderCount = [options.selection, options.delivery, options.edit].filter(Boolean).length;
  if (folderCount > 0) summaryParts.push(t('cullOutput.folders', { count: folderCount }));

  return (
    <div className="cull-output" data-testid="cull-output-panel">
      {store.report && store.source === 'output' && <ReportView report={store.report} t={t} />}
      {store.error && store.source === 'output' && <FailureView error={store.error} t={t} />}
      {changes.changed.length > 0 && (
        <div className="cull-output__changed" role="status" data-testid="cull-output-changed">
          <p>{t('cullOutput.changed', { count: changes.changed.length })}</p>
          {changes.noLongerKept.length > 0 && <p>{t('cullOutput.noLongerKept', { names: changes.noLongerKept.join(', ') })}</p>}
          <Button disabled={!gate.ok} data-testid="cull-output-rewrite" onClick={() => void write()}>
            {t('cullOutput.rewrite')}
          </Button>
        </div>
      )}
      <fieldset>
        <label>
          <input
            type="checkbox"
            checked={options.xmp}
            disabled={!xmpAllowed}
            data-testid="cull-output-xmp"
            onChange={(e) => change({ xmp: e.target.checked })}
          />{' '}
          {t('cullOutput.xmp')}
        </label>
        <label>
          <input
            type="checkbox"
            checked={options.finderTags}
            data-testid="cull-output-tags"
            onChange={(e) => change({ finderTags: e.target.checked })}
          />{' '}
          {t('cullOutput.finderTags')}
        </label>
        {options.xmp && counts.noSidecar > 0 && (
          <p className="export-window__note" data-testid="cull-output-no-sidecar">
            {t('cullOutput.sidecarsFor', { count: counts.sidecars })} {t('cullOutput.noSidecar', { count: counts.noSidecar })}
          </p>
        )}
        <p className="export-window__note">{t('cullOutput.finderTagsNote')}</p>
        {LABEL_LEVELS.map((level) => (
          <label key={level} className="cull-output__label">
            {t('cullOutput.labelFor', { level: t(`cullOutput.level.${level}`) })}
            <select
              value={options.labels[level] ?? ''}
              data-testid={`cull-output-label-${level}`}
              onChange={(e) => change({ labels: { ...options.labels, [level]: (e.target.value || null) as CullColorLabel | null } })}
            >
              <option value="">{t('cullOutput.noLabel')}</option>
              {LABEL_COLORS.map((c) => (
                <option key={c} value={c}>
                  {t(`cullOutput.color.${c}`)}
                </option>
              ))}
            </select>
          </label>
        ))}
        <label>
          {t('cullOutput.keepRating')}
          <select
            value={options.keepRating}
            data-testid="cull-output-rating"
            onChange={(e) => change({ keepRating: Number(e.target.value) })}
          >
            {[0, 1, 2, 3, 4, 5].map((n) => (
              <option key={n} value={n}>
                {n === 0 ? '—' : '★'.repeat(n)}
              </option>
            ))}
          </select>
        </label>
        <p className="export-window__note">{t('cullOutput.editorsNote')}</p>
      </fieldset>
      <fieldset>
        {folderRow('selection', options.selection, 'selection', t('cullOutput.selectionFolder'), t('cullOutput.selectionNote'))}
        {folderRow(
          'delivery',
          options.delivery,
          'delivery',
          t('cullOutput.deliveryFolder'),
          counts.rawOnly > 0
            ? counts.rawOnly === counts.picked
              ? t('cullOutput.rawOnlyShoot')
              : t('cullOutput.rawOnly', { count: counts.rawOnly })
            : undefined,
        )}
        {options.delivery && (
          <div className="cull-output__quality">
            <select
              value={options.quality.source}
              data-testid="cull-output-source"
              aria-label={t('cullOutput.quality.source')}
              onChange={(e) =>
                change({ quality: { ...options.quality, source: e.target.value as CullOutputOptions['quality']['source'] } })
              }
            >
              {QUALITY_SOURCES.map((s) => (
                <option key={s} value={s}>
                  {t(`cullOutput.source.${s}`)}
                </option>
              ))}
            </select>
            <select
              value={String(options.quality.edge)}
              data-testid="cull-output-edge"
              aria-label={t('cullOutput.quality.edge')}
              onChange={(e) => change({ quality: { ...options.quality, edge: e.target.value === 'null' ? null : Number(e.target.value) } })}
            >
              {QUALITY_EDGES.map((edge) => (
                <option key={String(edge)} value={String(edge)}>
                  {edge === null ? t('cullOutput.edge.full') : t('cullOutput.edge.px', { px: formatNumber(edge) })}
                </option>
              ))}
            </select>
            <select
              value={options.quality.jpeg}
              data-testid="cull-output-jpeg"
              aria-label={t('cullOutput.quality.jpeg')}
              onChange={(e) => change({ quality: { ...options.quality, jpeg: Number(e.target.value) } })}
            >
              {QUALITY_JPEGS.map((q) => (
                <option key={q} value={q}>
                  {t('cullOutput.jpegQuality', { percent: Math.round(q * 100) })}
                </option>
              ))}
            </select>
            {sample && <span className="export-window__hint">{t('cullOutput.sampleSize', { width: sample[0], height: sample[1] })}</span>}
          </div>
        )}
        {folderRow(
          'edit',
          options.edit,
          'edit',
          t('cullOutput.editFolder'),
          counts.jpegOnly > 0 ? t('cullOutput.jpegOnly', { count: counts.jpegOnly }) : undefined,
        )}
        {check && check.otherShot.length > 0 && (
          <label data-testid="cull-output-other-shot">
            <input type="checkbox" checked={otherShot} onChange={(e) => setOtherShot(e.target.checked)} />{' '}
            {t('cullOutput.otherShot.copy', { count: check.otherShot.length })}
          </label>
        )}
        {items.some((i) => !i.entry.hasRaw) && <RawFolderControl />}
      </fieldset>
      <fieldset>
        <label>
          <input
            type="checkbox"
            checked={options.removeGps}
            data-testid="cull-output-gps"
            onChange={(e) => change({ removeGps: e.target.checked })}
          />{' '}
          {t('cullOutput.removeGps')}
        </label>
        <p className="export-window__note">{t('cullOutput.removeGpsNote')}</p>
        <p className="export-window__note">{t('cullOutput.removeGpsOriginals')}</p>
      </fieldset>
      <p data-testid="cull-output-summary">
        {t('cullOutput.summary', { picked: counts.picked, edit: counts.needEdit })} ·{' '}
        {summaryParts.length > 0 ? summaryParts.join(', ') : '—'}
      </p>
      {gate.sharedFolder && (
        <p className="export-window__warning" role="alert" data-testid="cull-output-shared">
          {t('cullOutput.sharedFolder')}
        </p>
      )}
      {gate.missingFolder && !gate.sharedFolder && <p className="export-window__hint">{t('cullOutput.needFolder')}</p>}
      <Button look="primary" disabled={!gate.ok} data-testid="cull-output-write" onClick={() => void write()}>
        {t('cullOutput.write')}
      </Button>
      {store.running && store.source === 'client' && <p className="export-window__hint">{t('cullOutput.preparing')}</p>}
    </div>
  );
}
