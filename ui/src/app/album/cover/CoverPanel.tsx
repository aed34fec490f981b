// The cover's side panel: the mode chooser while the album has no cover, else the cover
// inspector with its mode, measurements, spine and removal.
import { COVER_MODES, coverBoardSize, coverLimits, type CoverMode, type CoverSpec } from '../../../engine/album';
import { useT } from '../../../i18n/useT';
import { askConfirm } from '../../dialogs/store';
import { useAlbumDocument } from '../documentStore';
import { NumberField, Row, Section, ToolButton } from '../inspector/controls';
import { autoSpineWidth, changeCoverMode, changeSpineMode, changeSpineWidth, createCover, editCover, removeCover, type CoverLabContext } from './coverActions';

// The album's lab is not looked up here yet: covers take the house measurements.
const NO_LAB: CoverLabContext = {};

export function CoverModeChooser() {
  const t = useT();
  return (
    <div className="inspector-body" data-testid="cover-chooser">
      <Section title={t('cover.chooser.title')}>
        <p className="inspector-hint">{t('cover.chooser.hint')}</p>
        {COVER_MODES.map((mode) => (
          <div key={mode} className="inspector-row">
            <ToolButton label={t(`cover.mode.${mode}`)} onClick={() => void createCover(mode, NO_LAB)} testId={`cover-create-${mode}`} />
            <p className="inspector-hint">{t(`cover.mode.${mode}.desc`)}</p>
          </div>
        ))}
      </Section>
    </div>
  );
}

function Measurement({ label, value, limit, onApply, testId }: {
  label: string;
  value: number;
  limit: readonly [number, number];
  onApply: (value: number) => void;
  testId: string;
}) {
  return (
    <Row label={label}>
      <NumberField label={label} value={value} min={limit[0]} max={limit[1]} step={0.1} digits={2} onApply={onApply} testId={testId} />
    </Row>
  );
}

function SpinePanel({ cover }: { cover: CoverSpec }) {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const auto = autoSpineWidth(album, NO_LAB);
  const modeText = t(cover.spineMode === 'auto' ? 'export.cover.spineMode.auto' : 'export.cover.spineMode.manual');
  return (
    <Section title={t('cover.panel.spine')} testId="cover-spine">
      <div className="inspector-buttons">
        <ToolButton
          label={t('cover.panel.spineSource.table')}
          pressed={cover.spineMode === 'auto'}
          unavailable={auto === null}
          reason={t('cover.panel.spineNoRule')}
          onClick={() => void changeSpineMode('auto', auto, NO_LAB)}
          testId="cover-spine-auto"
        />
        <ToolButton
          label={t('cover.panel.spineSource.manual')}
          pressed={cover.spineMode === 'manual'}
          onClick={() => void changeSpineMode('manual', auto, NO_LAB)}
          testId="cover-spine-manual"
        />
      </div>
      <p className="inspector-hint">{t(cover.spineMode === 'auto' ? 'export.cover.spineMode.autoHint' : 'export.cover.spineMode.manualHint')}</p>
      {cover.spineMode === 'manual' && (
        <Measurement label={t('cover.panel.spineWidth')} value={cover.spineWidthMm} limit={coverLimits.spineWidthMm} onApply={(v) => void changeSpineWidth(v, NO_LAB)} testId="cover-spine-width" />
      )}
      <p className="inspector-hint" data-testid="cover-spine-readout">
        {t('export.cover.spineReadout.plain', { spine: `${Number(cover.spineWidthMm.toFixed(2))} mm`, mode: modeText })}
      </p>
    </Section>
  );
}

export function CoverInspector({ cover }: { cover: CoverSpec }) {
  const t = useT();
  const page = useAlbumDocument((s) => s.album.settings.pageDimensions);
  const [bw, bh] = coverBoardSize(cover, page);
  const edit = (patch: Partial<CoverSpec>) => void editCover(patch, NO_LAB);
  const wrap = cover.mode === 'wrap';
  const window = cover.mode === 'window' ? cover.window : null;
  const remove = async () => {
    const yes = await askConfirm({
      title: t('cover.remove.title'),
      message: t('cover.remove.message'),
      confirmLabel: t('export.cover.remove'),
      cancelLabel: t('common.cancel'),
      destructive: true,
      tone: 'warning',
    });
    if (yes) removeCover();
  };
  return (
    <div className="inspector-body" data-testid="cover-inspector">
      <Section title={t('cover.inspector.title')}>
        <p className="inspector-hint" data-testid="cover-mode-name">{t(`cover.mode.${cover.mode}`)}</p>
      </Section>
      <Section title={t('cover.inspector.mode')}>
        <div className="inspector-buttons">
          {COVER_MODES.map((mode: CoverMode) => (
            <ToolButton key={mode} label={t(`cover.mode.${mode}`)} pressed={cover.mode === mode} onClick={() => void changeCoverMode(mode, NO_LAB)} testId={`cover-mode-${mode}`} />
          ))}
        </div>
      </Section>
      <Section title={t('cover.inspector.dimensions')}>
        <Measurement label={t('cover.field.panelWidth')} value={bw} limit={coverLimits.panelMm} onApply={(v) => edit({ panelMm: [v, bh] })} testId="cover-panel-width" />
        <Measurement label={t('cover.field.panelHeight')} value={bh} limit={coverLimits.panelMm} onApply={(v) => edit({ panelMm: [bw, v] })} testId="cover-panel-height" />
        {wrap ? (
          <>
            <Measurement label={t('cover.field.wrap')} value={cover.wrapMm} limit={coverLimits.wrapMm} onApply={(v) => edit({ wrapMm: v })} testId="cover-wrap" />
            <Measurement label={t('cover.field.hinge')} value={cover.hingeMm} limit={coverLimits.hingeMm} onApply={(v) => edit({ hingeMm: v })} testId="cover-hinge" />
          </>
        ) : (
          <>
            <Measurement label={t('cover.field.bleed')} value={cover.bleedMm} limit={coverLimits.bleedMm} onApply={(v) => edit({ bleedMm: v })} testId="cover-bleed" />
            <Measurement label={t('cover.field.safe')} value={cover.safeMm} limit={coverLimits.safeMm} onApply={(v) => edit({ safeMm: v })} testId="cover-safe" />
          </>
        )}
        {window && (
          <>
            <Measurement label={t('cover.field.windowWidth')} value={window.sizeMm[0]} limit={[10, bw]} onApply={(v) => edit({ window: { ...window, sizeMm: [v, window.sizeMm[1]] } })} testId="cover-window-width" />
            <Measurement label={t('cover.field.windowHeight')} value={window.sizeMm[1]} limit={[10, bh]} onApply={(v) => edit({ window: { ...window, sizeMm: [window.sizeMm[0], v] } })} testId="cover-window-height" />
            <Measurement label={t('cover.field.windowLeft')} value={window.offsetMm[0]} limit={[0, bw]} onApply={(v) => edit({ window: { ...window, offsetMm: [v, window.offsetMm[1]] } })} testId="cover-window-left" />
            <Measurement label={t('cover.field.windowTop')} value={window.offsetMm[1]} limit={[0, bh]} onApply={(v) => edit({ window: { ...window, offsetMm: [window.offsetMm[0], v] } })} testId="cover-window-top" />
          </>
        )}
      </Section>
      {wrap && <SpinePanel cover={cover} />}
      <Section title={t('cover.panel.actions')}>
        <ToolButton label={t('cover.suggest')} onClick={() => undefined} unavailable reason={t('cover.suggest.unavailable')} testId="cover-suggest" />
        <ToolButton label={t('cover.panel.remove')} onClick={() => void remove()} testId="cover-remove" />
      </Section>
    </div>
  );
}

/** The side panel while the cover is the active surface. */
export function CoverPanel() {
  const cover = useAlbumDocument((s) => (s.album.cover as CoverSpec | null | undefined) ?? null);
  return cover ? <CoverInspector cover={cover} /> : <CoverModeChooser />;
}
