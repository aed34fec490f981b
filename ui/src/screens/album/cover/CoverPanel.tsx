// The cover's side panel: the mode chooser while the album has no cover, else the cover
// inspector with its mode, measurements, spine and removal.
import { useState } from 'react';
import {
  allowedCoverModes,
  COVER_MODES,
  coverAsSpread,
  coverBoardSize,
  coverLimits,
  coverModeForLabCover,
  coverOptionsForMode,
  DEFAULT_MATERIAL_HEX,
  type Album,
  type CoverMode,
  type CoverSpec,
} from '../../../engine/album';
import { formatNumber } from '../../../i18n';
import { useT } from '../../../i18n/useT';
import { askConfirm } from '../../../state/dialogs/store';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { ColourInput, NumberField, Row, Section, ToolButton } from '../inspector/controls';
import { BackgroundEditor } from '../inspector/SpreadPanel';
import { showNotice } from '../../../state/album/documentStore';
import {
  autoSpineWidth,
  changeCoverMode,
  changeSpineMode,
  changeSpineWidth,
  COVER_LABELS,
  createCover,
  editCover,
  removeCover,
  suggestCover,
  type CoverLabContext,
} from '../../../state/album/cover/coverActions';
import { useCoverLabContext } from '../../../state/album/cover/coverLab';
import { chooseCoverTemplateFile, loadCoverTemplate } from '../../../state/album/cover/coverTemplate';
import { RangeInput } from '../../../components/fields/RangeInput';

/** The mode the lab's cover option maps to, or null (and whether the lab has a cover option at all). */
function labMode(lab: CoverLabContext): { hasOption: boolean; mode: CoverMode | null } {
  const option = lab.spec?.cover ?? null;
  return { hasOption: option !== null, mode: option ? coverModeForLabCover(option.kind, option.printable) : null };
}

export function CoverModeChooser({ lab }: { lab: CoverLabContext }) {
  const t = useT();
  const { hasOption, mode: recommended } = labMode(lab);
  if (hasOption && recommended === null) {
    return (
      <div className="inspector-body" data-testid="cover-chooser">
        <Section title={t('cover.chooser.noSurface')}>
          <p className="inspector-hint">{t('cover.chooser.noSurfaceHint')}</p>
        </Section>
      </div>
    );
  }
  return (
    <div className="inspector-body" data-testid="cover-chooser">
      <Section title={t('cover.chooser.title')}>
        <p className="inspector-hint">{t('cover.chooser.hint')}</p>
        {COVER_MODES.map((mode) => (
          <div key={mode} className="inspector-row">
            <ToolButton label={t(`cover.mode.${mode}`)} onClick={() => void createCover(mode, lab)} testId={`cover-create-${mode}`} />
            <p className="inspector-hint">
              {t(`cover.mode.${mode}.desc`)}
              {mode === recommended && <strong> · {t('cover.mode.recommended')}</strong>}
            </p>
          </div>
        ))}
      </Section>
    </div>
  );
}

/** The readout under the spine controls: how the lab's rule gives the width. */
function spineReadout(
  t: (key: string, params?: Record<string, string | number>) => string,
  cover: CoverSpec,
  album: Album,
  lab: CoverLabContext,
  auto: number | null,
): string {
  const mode = t(cover.spineMode === 'auto' ? 'export.cover.spineMode.auto' : 'export.cover.spineMode.manual');
  const spine = `${formatNumber(cover.spineWidthMm, { maximumFractionDigits: 2 })} ${t('unit.mm')}`;
  const spec = lab.spec ?? null;
  const rule = spec?.spine ?? null;
  if (cover.spineMode === 'manual' || auto === null || !rule) {
    if (auto === null && spec && cover.spineMode === 'manual')
      return t('export.cover.spineReadout.outOfRange', { pages: album.settings.pageCount, mode });
    return t('export.cover.spineReadout.plain', { spine, mode });
  }
  if ('boardMm' in rule) {
    return t('export.cover.spineReadout.formula', {
      spine,
      sheets: Math.ceil(album.settings.pageCount / 2),
      caliper: spec?.sheetCaliperMm ?? 0,
      board: Math.round(((rule.boardMm ?? 0) + (rule.allowanceMm ?? 0)) * 100) / 100,
      mode,
    });
  }
  return t('cover.panel.spineFromTable', { count: album.spreads.length, paper: String((spec as { paperName?: unknown }).paperName ?? '') });
}

function Measurement({
  label,
  value,
  limit,
  onApply,
  testId,
}: {
  label: string;
  value: number;
  limit: readonly [number, number];
  onApply: (value: number) => void;
  testId: string;
}) {
  // The field carries its own label.
  return (
    <Row>
      <NumberField label={label} value={value} min={limit[0]} max={limit[1]} step={0.1} digits={2} onApply={onApply} testId={testId} />
    </Row>
  );
}

function SpinePanel({ cover, lab }: { cover: CoverSpec; lab: CoverLabContext }) {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const auto = autoSpineWidth(album, lab);
  return (
    <Section title={t('cover.panel.spine')} testId="cover-spine">
      <p className="inspector-value" data-testid="cover-spine-value">
        {`${formatNumber(cover.spineWidthMm, { maximumFractionDigits: 2 })} ${t('unit.mm')}`}
      </p>
      <div className="inspector-buttons">
        <ToolButton
          label={t('cover.panel.spineSource.table')}
          pressed={cover.spineMode === 'auto'}
          unavailable={auto === null}
          reason={t('cover.panel.spineNoRule')}
          onClick={() => void changeSpineMode('auto', auto, lab)}
          testId="cover-spine-auto"
        />
        <ToolButton
          label={t('cover.panel.spineSource.manual')}
          pressed={cover.spineMode === 'manual'}
          onClick={() => void changeSpineMode('manual', auto, lab)}
          testId="cover-spine-manual"
        />
      </div>
      <p className="inspector-hint">
        {t(cover.spineMode === 'auto' ? 'export.cover.spineMode.autoHint' : 'export.cover.spineMode.manualHint')}
      </p>
      {cover.spineMode === 'manual' && (
        <Measurement
          label={t('cover.panel.spineWidth')}
          value={cover.spineWidthMm}
          limit={coverLimits.spineWidthMm}
          onApply={(v) => void changeSpineWidth(v, lab)}
          testId="cover-spine-width"
        />
      )}
      <p className="inspector-hint" data-testid="cover-spine-readout">
        {spineReadout(t, cover, album, lab, auto)}
      </p>
    </Section>
  );
}

function TemplateControls({ cover, lab }: { cover: CoverSpec; lab: CoverLabContext }) {
  const t = useT();
  const overlay = cover.templateOverlay;
  const name = overlay?.assetPath.split(/[\\/]/).pop() ?? '';
  const [failed, setFailed] = useState(false);
  const choose = async () => {
    const path = await chooseCoverTemplateFile();
    if (!path) return;
    const loaded = await loadCoverTemplate(path);
    setFailed(!loaded.ok);
    if (loaded.ok) editCover({ templateOverlay: { assetPath: path, opacity: overlay?.opacity ?? 0.5 } }, lab, COVER_LABELS.template);
  };
  return (
    <Section title={t('cover.overlay.title')} testId="cover-overlay">
      <ToolButton label={overlay ? name : t('cover.overlay.add')} onClick={() => void choose()} testId="cover-overlay-choose" />
      {overlay && (
        <>
          <ToolButton
            label={t('cover.overlay.remove')}
            onClick={() => void editCover({ templateOverlay: null }, lab, COVER_LABELS.templateRemove)}
            testId="cover-overlay-remove"
          />
          <Row label={t('cover.overlay.opacity')}>
            <RangeInput
              min={5}
              max={100}
              step={5}
              value={Math.round(overlay.opacity * 100)}
              aria-label={t('cover.overlay.opacity')}
              onValue={(v) => void editCover({ templateOverlay: { ...overlay, opacity: v / 100 } }, lab, COVER_LABELS.templateOpacity)}
            />
            <span>{Math.round(overlay.opacity * 100)} %</span>
          </Row>
        </>
      )}
      <p className="inspector-hint">{t('cover.overlay.hint')}</p>
      {failed && (
        <p className="inspector-hint inspector-hint--warning" role="alert" data-testid="cover-overlay-error">
          {t('cover.overlay.failed')}
        </p>
      )}
    </Section>
  );
}

/** The catalog badge: whether the cover still has the lab's measurements. */
function catalogBadge(cover: CoverSpec, album: Album, lab: CoverLabContext): string | null {
  const o = coverOptionsForMode(album, cover.mode, lab);
  if (!o.fromCatalog) return null;
  const near = (a: number, b: number) => Math.abs(a - b) <= 0.001;
  const [bw, bh] = coverBoardSize(cover, album.settings.pageDimensions);
  const [ow, oh] = coverBoardSize(o, album.settings.pageDimensions);
  const w1 = cover.window;
  const w2 = o.window;
  const windows =
    (!w1 && !w2) || (!!w1 && !!w2 && [0, 1].every((i) => near(w1.sizeMm[i], w2.sizeMm[i]) && near(w1.offsetMm[i], w2.offsetMm[i])));
  const same =
    near(bw, ow) &&
    near(bh, oh) &&
    near(cover.wrapMm, o.wrapMm) &&
    near(cover.hingeMm, o.hingeMm) &&
    near(cover.bleedMm, o.bleedMm) &&
    near(cover.safeMm, o.safeMm) &&
    windows;
  return same ? 'cover.badge.catalog' : 'cover.badge.catalogChanged';
}

export function CoverInspector({ cover, lab }: { cover: CoverSpec; lab: CoverLabContext }) {
  const t = useT();
  const album = useAlbumDocument((s) => s.album);
  const page = album.settings.pageDimensions;
  const badge = catalogBadge(cover, album, lab);
  const { mode: deliveryMode } = labMode(lab);
  const allowed = allowedCoverModes(lab.spec?.cover ?? null);
  const suggest = () => {
    const outcome = suggestCover();
    if (!outcome.ok) showNotice({ kind: 'error', key: outcome.reason === 'no_photo' ? 'cover.suggest.noPhoto' : 'cover.suggest.failed' });
  };
  const [bw, bh] = coverBoardSize(cover, page);
  const edit = (patch: Partial<CoverSpec>) => void editCover(patch, lab);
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
        <p className="inspector-hint" data-testid="cover-mode-name">
          {t(`cover.mode.${cover.mode}`)}
        </p>
        {badge && (
          <p className="inspector-badge" data-testid="cover-catalog-badge">
            {t(badge)}
          </p>
        )}
      </Section>
      <Section title={t('cover.inspector.mode')}>
        <div className="inspector-buttons">
          {COVER_MODES.map((mode: CoverMode) => (
            <ToolButton
              key={mode}
              label={t(`cover.mode.${mode}`)}
              pressed={cover.mode === mode}
              onClick={() => void changeCoverMode(mode, lab)}
              testId={`cover-mode-${mode}`}
            />
          ))}
        </div>
        {deliveryMode && <p className="inspector-hint">{t('cover.panel.deliveryHint', { mode: t(`cover.mode.${deliveryMode}`) })}</p>}
        {lab.spec?.cover && !allowed.includes(cover.mode) && (
          <p className="inspector-hint inspector-hint--warning" role="alert">
            {t('cover.inspector.modeMismatch')}
          </p>
        )}
      </Section>
      <Section title={t('cover.inspector.dimensions')}>
        <Measurement
          label={t('cover.field.panelWidth')}
          value={bw}
          limit={coverLimits.panelMm}
          onApply={(v) => edit({ panelMm: [v, bh] })}
          testId="cover-panel-width"
        />
        <Measurement
          label={t('cover.field.panelHeight')}
          value={bh}
          limit={coverLimits.panelMm}
          onApply={(v) => edit({ panelMm: [bw, v] })}
          testId="cover-panel-height"
        />
        {wrap ? (
          <>
            <Measurement
              label={t('cover.field.wrap')}
              value={cover.wrapMm}
              limit={coverLimits.wrapMm}
              onApply={(v) => edit({ wrapMm: v })}
              testId="cover-wrap"
            />
            <Measurement
              label={t('cover.field.hinge')}
              value={cover.hingeMm}
              limit={coverLimits.hingeMm}
              onApply={(v) => edit({ hingeMm: v })}
              testId="cover-hinge"
            />
          </>
        ) : (
          <>
            <Measurement
              label={t('cover.field.bleed')}
              value={cover.bleedMm}
              limit={coverLimits.bleedMm}
              onApply={(v) => edit({ bleedMm: v })}
              testId="cover-bleed"
            />
            <Measurement
              label={t('cover.field.safe')}
              value={cover.safeMm}
              limit={coverLimits.safeMm}
              onApply={(v) => edit({ safeMm: v })}
              testId="cover-safe"
            />
          </>
        )}
        {window && (
          <>
            <Measurement
              label={t('cover.field.windowWidth')}
              value={window.sizeMm[0]}
              limit={[10, bw]}
              onApply={(v) => edit({ window: { ...window, sizeMm: [v, window.sizeMm[1]] } })}
              testId="cover-window-width"
            />
            <Measurement
              label={t('cover.field.windowHeight')}
              value={window.sizeMm[1]}
              limit={[10, bh]}
              onApply={(v) => edit({ window: { ...window, sizeMm: [window.sizeMm[0], v] } })}
              testId="cover-window-height"
            />
            <Measurement
              label={t('cover.field.windowLeft')}
              value={window.offsetMm[0]}
              limit={[0, bw]}
              onApply={(v) => edit({ window: { ...window, offsetMm: [v, window.offsetMm[1]] } })}
              testId="cover-window-left"
            />
            <Measurement
              label={t('cover.field.windowTop')}
              value={window.offsetMm[1]}
              limit={[0, bh]}
              onApply={(v) => edit({ window: { ...window, offsetMm: [window.offsetMm[0], v] } })}
              testId="cover-window-top"
            />
          </>
        )}
      </Section>
      {wrap && <SpinePanel cover={cover} lab={lab} />}
      <TemplateControls cover={cover} lab={lab} />
      {cover.mode === 'window' && (
        <Section title={t('cover.panel.material')}>
          <ColourInput
            label={t('cover.panel.material')}
            value={cover.previewMaterialHex ?? DEFAULT_MATERIAL_HEX}
            onChange={(c) => void editCover({ previewMaterialHex: c }, lab, COVER_LABELS.material)}
          />
          <p className="inspector-hint">{t('cover.panel.materialNote')}</p>
        </Section>
      )}
      <Section title={t('cover.panel.background')}>
        <BackgroundEditor
          spread={coverAsSpread(cover, album.settings.backgroundColor)}
          albumColour={album.settings.backgroundColor}
          locked={false}
        />
      </Section>
      <Section title={t('cover.panel.actions')}>
        <ToolButton label={t('cover.suggest')} onClick={suggest} testId="cover-suggest" />
        <ToolButton label={t('cover.panel.remove')} onClick={() => void remove()} testId="cover-remove" />
      </Section>
    </div>
  );
}

/** The side panel while the cover is the active surface. */
export function CoverPanel() {
  const album = useAlbumDocument((s) => s.album);
  const lab = useCoverLabContext(album);
  const cover = (album.cover as CoverSpec | null | undefined) ?? null;
  return cover ? <CoverInspector cover={cover} lab={lab} /> : <CoverModeChooser lab={lab} />;
}
