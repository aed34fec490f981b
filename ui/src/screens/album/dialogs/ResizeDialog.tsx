// The resize dialog: a new page size for the open album ("current") or a resized copy saved
// as a parent album project ("parent").
import { useState } from 'react';
import { useT } from '../../../i18n/useT';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { projectStore } from '../../../state/project/projectStore';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { saveDialog } from '../../../bridge';
import { DEFAULT_SPREAD_RULE, spreadCountAdvice } from '../../../engine/album';
import { showNotice } from '../../../state/album/documentStore';
import { useLowDpiCheck } from './lowDpiCheck';
import {
  confirmResize,
  destinationFor,
  textOverflowsAfterResize,
  LAB_PAGE_SIZES,
  parentPathFor,
  PROJECT_EXTENSION,
  validResizeSize,
} from './resizeFlow';

import { useResizeDialog, type ResizeMode } from '../../../state/album/albumDialogs';
import { Button } from '../../../components/actions/Button';
export { openResizeDialog, useResizeDialog } from '../../../state/album/albumDialogs';
export const closeResizeDialog = () => useResizeDialog.setState({ open: false });

export function ResizeDialog() {
  const { open, mode } = useResizeDialog();
  const page = useAlbumDocument((s) => s.album.settings.pageDimensions);
  // A new page size while open starts the form again from it.
  return open ? <ResizeForm key={`${mode}:${page.widthMm}x${page.heightMm}`} mode={mode} /> : null;
}

function ResizeForm({ mode }: { mode: ResizeMode }) {
  const t = useT();
  const page = useAlbumDocument((s) => s.album.settings.pageDimensions);
  const name = useAlbumDocument((s) => s.album.settings.name);
  const projectPath = projectStore.get().currentProjectPath;
  const [width, setWidth] = useState(String(page.widthMm));
  const [height, setHeight] = useState(String(page.heightMm));
  const [ownSize, setOwnSize] = useState(false);
  const [parentPath, setParentPath] = useState(parentPathFor(projectPath));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const w = Number(width.replace(',', '.'));
  const h = Number(height.replace(',', '.'));
  const valid = validResizeSize(w, h);
  const preset = LAB_PAGE_SIZES.find((p) => p.widthMm === w && p.heightMm === h);
  const album = useAlbumDocument((s) => s.album);
  const lowDpi = useLowDpiCheck(album, projectPath, valid ? [w, h] : null);
  const checking = valid && (lowDpi.status === 'checking' || lowDpi.status === 'idle');
  const sizeText = (a: number, b: number) => `${a} × ${b} ${t('unit.mm')}`;
  const spreads = useAlbumDocument((s) => s.album.spreads.length);
  const advice = spreadCountAdvice(spreads, DEFAULT_SPREAD_RULE);
  const rule = DEFAULT_SPREAD_RULE;
  const pagination =
    advice === 'below_min' || advice === 'above_max'
      ? t('resize.paginationOutside', { spreads, min: rule.min, max: rule.max })
      : advice === 'below_recommended' || advice === 'above_recommended'
        ? t('resize.paginationGuidance', {
            count: spreads,
            min: rule.min,
            max: rule.max,
            spreads,
            recommendedMin: rule.recommendedMin,
            recommendedMax: rule.recommendedMax,
          })
        : null;
  const browse = async () => {
    const chosen = await saveDialog({
      defaultPath: parentPath || 'Album.albumproj',
      filters: [{ name: t('resize.parentPath'), extensions: [PROJECT_EXTENSION.slice(1)] }],
    }).catch(() => null);
    if (typeof chosen === 'string' && chosen) setParentPath(chosen);
  };
  const submit = async () => {
    setBusy(true);
    setError(null);
    const result = await confirmResize({ mode, widthMm: w, heightMm: h, parentPathText: parentPath, projectPath });
    setBusy(false);
    if (!result.ok) return setError(result.error);
    closeResizeDialog();
    if (result.value === 'resized' && (await textOverflowsAfterResize(useAlbumDocument.getState().album)))
      showNotice({ kind: 'info', code: 'resize_text_overflow', key: 'resize.notice.textOverflow' });
    // The family album is a project of its own: the notice links to it.
    if (result.value === 'parent')
      showNotice({ kind: 'info', code: 'parent_album', key: 'resize.notice.parentCreated', params: { path: destinationFor(parentPath) } });
  };
  return (
    <DialogFrame
      open
      kind="form"
      size="md"
      title={`${t(mode === 'parent' ? 'resize.mode.parent' : 'resize.title')} · ${name}`}
      description={t(mode === 'parent' ? 'resize.mode.parentHint' : 'resize.subtitle')}
      testId="resize-album-dialog"
      closeTestId="resize-close-button"
      onClose={closeResizeDialog}
      contentProps={{ 'data-mode': mode }}
      footer={
        <DialogButtons
          buttons={[
            { label: t('common.cancel'), testId: 'resize-cancel-button', onClick: closeResizeDialog },
            {
              label: busy ? t('resize.processing') : t(mode === 'parent' ? 'resize.confirmParent' : 'resize.confirmCurrent'),
              testId: 'resize-confirm-button',
              tone: 'primary',
              submits: 'resize-album-form',
              disabled: busy || checking,
            },
          ]}
        />
      }
    >
      <form
        id="resize-album-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <h3>{t('resize.presets')}</h3>
        <div className="inspector-buttons">
          {LAB_PAGE_SIZES.map((p) => (
            <Button
              key={p.id}
              small
              data-testid={`preset-size-${p.id}`}
              aria-pressed={!ownSize && preset?.id === p.id}
              onClick={() => {
                setOwnSize(false);
                setWidth(String(p.widthMm));
                setHeight(String(p.heightMm));
                setError(null);
              }}
            >
              {t('resize.presetLabel', { width: p.widthMm / 10, height: p.heightMm / 10, unit: t('unit.cm') })}
            </Button>
          ))}
          <Button small data-testid="preset-size-custom" aria-pressed={ownSize} onClick={() => setOwnSize(true)}>
            {t('newAlbum.ownSize')}
          </Button>
        </div>
        {(ownSize || !preset) && (
          <div data-testid="resize-custom">
            <label className="settings-number">
              <span>{t('resize.width')}</span>
              <input
                type="number"
                min={50}
                max={1000}
                step={1}
                data-testid="custom-width-mm"
                value={width}
                onChange={(e) => setWidth(e.target.value)}
              />
            </label>
            <label className="settings-number">
              <span>{t('resize.height')}</span>
              <input
                type="number"
                min={50}
                max={1000}
                step={1}
                data-testid="custom-height-mm"
                value={height}
                onChange={(e) => setHeight(e.target.value)}
              />
            </label>
          </div>
        )}
        <p data-testid="resize-current">
          {t('resize.current')}: {t('resize.pageSize')} {sizeText(page.widthMm, page.heightMm)} · {t('resize.spreadSize')}{' '}
          {sizeText(2 * page.widthMm, page.heightMm)}
        </p>
        <p data-testid="resize-target">
          {t('resize.target')}:{' '}
          {valid ? `${t('resize.pageSize')} ${sizeText(w, h)} · ${t('resize.spreadSize')} ${sizeText(2 * w, h)}` : '—'}
        </p>
        <p className="inspector-hint" data-testid="resize-cover-note">
          {t('resize.coverNote')}
        </p>
        {mode === 'current' ? (
          <p className="inspector-hint" data-testid="resize-snapshot-note">
            {t(projectPath ? 'resize.snapshotNote' : 'resize.snapshotNoteUnsaved')}
          </p>
        ) : (
          <div className="inspector-buttons">
            <label className="settings-number">
              <span>{t('resize.parentPath')}</span>
              <input
                data-testid="resize-parent-path"
                placeholder={t('resize.parentPathPlaceholder')}
                value={parentPath}
                onChange={(e) => setParentPath(e.target.value)}
              />
            </label>
            <Button small data-testid="resize-parent-browse" onClick={() => void browse()}>
              {t('resize.browse')}
            </Button>
          </div>
        )}
        {valid && lowDpi.status !== 'failed' && (
          <p
            className="inspector-hint"
            data-testid="resize-low-dpi"
            role={lowDpi.status === 'done' && lowDpi.count > 0 ? 'alert' : undefined}
          >
            {lowDpi.status === 'done'
              ? lowDpi.count > 0
                ? `${t('resize.lowDpi.count', { count: lowDpi.count })} ${t('resize.lowDpi.hint')}`
                : t('resize.lowDpi.none')
              : t('resize.lowDpi.checking')}
          </p>
        )}
        {pagination && (
          <p className="inspector-hint" data-testid="resize-pagination-warning">
            {pagination}
          </p>
        )}
        {error && (
          <p role="alert" data-testid="resize-error">
            {error}
          </p>
        )}
      </form>
    </DialogFrame>
  );
}
