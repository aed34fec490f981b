// The new-album dialog: name, size tiles with the saved sizes, the own-size panel (unit,
// orientation, page size, page count), the spread stepper, print margins, album information,
// a drawing and summary of the spread, and the create button.
import { useEffect, useMemo, useState } from 'react';
import {
  builtInAlbumSizes,
  builtInTileText,
  builtInValues,
  CUSTOM_TILE,
  LAB_TILE,
  deleteSize,
  formatLength,
  lengthForInput,
  lengthFromInput,
  mmToPx,
  newAlbumSettings,
  openingValues,
  orientationForSize,
  parseDpi,
  parsePageCount,
  pxToMm,
  renameSize,
  SAVED_NAME_MAX,
  savedTileText,
  savedValues,
  saveSize,
  sizeForOrientation,
  spreadGeometryFromSettings,
  spreadsFromPages,
  tileDrawing,
  type AlbumInfo,
  type AlbumOrientation,
  type FormUnit,
  type Margins,
  type SavedSize,
  type SizeValues,
  type TileText,
} from '../../../engine/album';
import { getLanguage, languageTag } from '../../../i18n';
import { useT } from '../../../i18n/useT';
import { currentPreferences } from '../../../state/settings/bootstrap';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { closeNewAlbumDialog, useNewAlbumDialog } from '../../../state/album/albumDialogs';
import { AlbumInfoForm, EMPTY_INFO } from './AlbumInfoDialog';
import { LabCatalogDialog, openLabCatalogFor, useLabCatalogDialog } from '../../../components/labs/LabCatalogDialog';
import { productKey, type ProductEntry, type ResolvedLabSpec } from '../../../state/labs/labCatalog';
import {
  createFromDialog,
  labValues,
  loadLabProducts,
  loadSavedSizes,
  readAutoFlowChoice,
  resolveLabProduct,
  storeSavedSizes,
  type AppliedLab,
} from './newAlbumFlow';
import { Button } from '../../../components/actions/Button';
export { closeNewAlbumDialog, openNewAlbumDialog, useNewAlbumDialog } from '../../../state/album/albumDialogs';

export function NewAlbumDialog() {
  const open = useNewAlbumDialog((s) => s.open);
  const albumId = useAlbumDocument((s) => s.album.id);
  // Another album while open starts the form again from it.
  return open ? <NewAlbumForm key={albumId} /> : null;
}

const UNITS: FormUnit[] = ['mm', 'inch', 'px'];
const ORIENTATIONS: AlbumOrientation[] = ['horizontal', 'vertical', 'square'];
const EDGES = ['top', 'bottom', 'outer'] as const;
const edgeKey = (edge: (typeof EDGES)[number]) => `${edge}Mm` as const;

function TileTitle({ text }: { text: TileText }) {
  const t = useT();
  return (
    <>
      <strong>{text.titleUnitKey ? `${text.title} ${t(text.titleUnitKey)}` : text.title}</strong>
      <small>
        {text.subtitleKey ? t(text.subtitleKey) : `${text.subtitle ?? ''}${text.subtitleUnitKey ? ` ${t(text.subtitleUnitKey)}` : ''}`}
      </small>
    </>
  );
}

function SpreadIcon({ widthMm, heightMm }: { widthMm: number; heightMm: number }) {
  const { pageWidthPx: w, heightPx: h } = tileDrawing(widthMm, heightMm);
  return (
    <svg width={2 * w + 1} height={h} aria-hidden="true" className="new-album__tile-icon">
      <rect x={0.5} y={0.5} width={w - 1} height={h - 1} fill="none" stroke="currentColor" />
      <rect x={w + 0.5} y={0.5} width={w - 1} height={h - 1} fill="none" stroke="currentColor" />
    </svg>
  );
}

function LengthInput({
  label,
  mm,
  unit,
  dpi,
  margin,
  onMm,
  testId,
  max,
}: {
  label: string;
  mm: number;
  unit: FormUnit;
  dpi: number;
  margin?: boolean;
  onMm: (mm: number) => void;
  testId: string;
  max: number;
}) {
  const shown = unit === 'px' ? mmToPx(mm, dpi) : lengthForInput(mm, unit);
  const step = unit === 'px' ? 1 : unit === 'inch' ? (margin ? 0.025 : 0.125) : margin ? 0.5 : 1;
  const limit = unit === 'px' ? mmToPx(max, dpi) : lengthForInput(max, unit);
  const [text, setText] = useState(String(shown));
  // A new stored value (another unit, a tile) replaces what the field shows.
  const [lastShown, setLastShown] = useState(shown);
  if (lastShown !== shown) {
    setLastShown(shown);
    setText(String(shown));
  }
  return (
    <label className="settings-number">
      <span>{label}</span>
      <input
        type="number"
        data-testid={testId}
        step={step}
        min={0}
        max={limit}
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          const v = Number(e.target.value);
          if (e.target.value.trim() === '' || !Number.isFinite(v) || (margin ? v < 0 : v <= 0)) return;
          onMm(unit === 'px' ? pxToMm(v, dpi) : lengthFromInput(v, unit));
        }}
      />
    </label>
  );
}

/** The edges of one margin, linked (one value) or separate; linking takes the outer value everywhere. */
function MarginEditor({
  name,
  title,
  value,
  linked,
  unit,
  dpi,
  max,
  onChange,
}: {
  name: 'bleed' | 'safe';
  title: string;
  value: Margins;
  linked: boolean;
  unit: FormUnit;
  dpi: number;
  max: number;
  onChange: (m: Margins, linked: boolean) => void;
}) {
  const t = useT();
  const single = name === 'bleed' ? 'album-bleed-input' : 'album-safe-area-input';
  return (
    <fieldset className="new-album__margins" data-testid={`new-album-${name}-margins`}>
      <legend>{t(title)}</legend>
      <Button
        small
        data-testid={`new-album-${name}-link`}
        aria-pressed={linked}
        onClick={() => onChange(linked ? value : { topMm: value.outerMm, bottomMm: value.outerMm, outerMm: value.outerMm }, !linked)}
      >
        {t(linked ? 'album.dialog.edge.linked' : 'album.dialog.edge.separate')}
      </Button>
      {linked ? (
        <LengthInput
          label={t(title)}
          mm={value.outerMm}
          unit={unit}
          dpi={dpi}
          margin
          max={max}
          testId={single}
          onMm={(mm) => onChange({ topMm: mm, bottomMm: mm, outerMm: mm }, true)}
        />
      ) : (
        EDGES.map((edge) => (
          <LengthInput
            key={edge}
            label={t(`album.dialog.edge.${edge}`)}
            mm={value[edgeKey(edge)]}
            unit={unit}
            dpi={dpi}
            margin
            max={max}
            testId={`album-${name}-${edge}-input`}
            onMm={(mm) => onChange({ ...value, [edgeKey(edge)]: Math.min(mm, max) }, false)}
          />
        ))
      )}
    </fieldset>
  );
}

function Preview({ values }: { values: SizeValues }) {
  const t = useT();
  const g = spreadGeometryFromSettings(newAlbumSettings('', values, '#FFFFFF'));
  const b = g.spreadBleedRectMm;
  const long = Math.max(b.widthMm, b.heightMm);
  const pad = long * 0.04;
  const lw = long / 320;
  const trim = g.spreadTrimRectMm;
  return (
    <figure className="new-album__preview">
      <svg
        data-testid="new-album-preview"
        viewBox={`${b.xMm - pad} ${b.yMm - pad} ${b.widthMm + 2 * pad} ${b.heightMm + 2 * pad}`}
        role="img"
        aria-label={t('album.dialog.preview.title')}
      >
        <rect
          x={b.xMm}
          y={b.yMm}
          width={b.widthMm}
          height={b.heightMm}
          fill="none"
          stroke="currentColor"
          strokeWidth={lw}
          strokeDasharray={`${4 * lw} ${3 * lw}`}
        />
        <rect
          x={trim.xMm}
          y={trim.yMm}
          width={trim.widthMm}
          height={trim.heightMm}
          fill="none"
          stroke="currentColor"
          strokeWidth={1.4 * lw}
        />
        <rect
          data-testid="new-album-preview-gutter"
          x={g.gutterZoneRectMm.xMm}
          y={g.gutterZoneRectMm.yMm}
          width={g.gutterZoneRectMm.widthMm}
          height={g.gutterZoneRectMm.heightMm}
          fill="currentColor"
          opacity={0.15}
        />
        {[g.leftPageSafeRectMm, g.rightPageSafeRectMm].map((r, i) => (
          <rect
            key={i}
            x={r.xMm}
            y={r.yMm}
            width={r.widthMm}
            height={r.heightMm}
            fill="none"
            stroke="currentColor"
            strokeWidth={lw}
            opacity={0.6}
          />
        ))}
        <line
          x1={trim.xMm + trim.widthMm / 2}
          x2={trim.xMm + trim.widthMm / 2}
          y1={trim.yMm}
          y2={trim.yMm + trim.heightMm}
          stroke="currentColor"
          strokeWidth={lw}
        />
      </svg>
      <figcaption className="inspector-hint">
        {['bleed', 'trim', 'safe', 'gutter'].map((k) => t(`album.dialog.preview.${k}`)).join(' · ')}
      </figcaption>
    </figure>
  );
}

function NewAlbumForm() {
  const t = useT();
  const locale = languageTag(getLanguage());
  const albumName = useAlbumDocument((s) => s.album.settings.name);
  const background = useAlbumDocument((s) => s.album.settings.backgroundColor);
  const start = useMemo(() => openingValues(currentPreferences()?.general as Record<string, unknown> | undefined), []);
  const [name, setName] = useState(albumName);
  const [tile, setTile] = useState(start.tile);
  const [values, setValues] = useState<SizeValues>(start.values);
  const [dpi, setDpi] = useState(300);
  const [saved, setSaved] = useState<SavedSize[]>([]);
  const [info, setInfo] = useState<AlbumInfo>(EMPTY_INFO);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [opensAutoFlow, setOpensAutoFlow] = useState(readAutoFlowChoice);
  const [naming, setNaming] = useState<null | { renaming: boolean; text: string }>(null);
  const [labs, setLabs] = useState<ProductEntry[]>([]);
  const [lab, setLab] = useState<AppliedLab | null>(null);
  const catalogOpen = useLabCatalogDialog((s) => s.open);
  useEffect(() => {
    let live = true;
    void loadSavedSizes().then((list) => live && setSaved(list));
    return () => {
      live = false;
    };
  }, []);
  // The products are read again whenever the lab catalog opens or closes (it may import or remove one).
  useEffect(() => {
    let live = true;
    void loadLabProducts(t).then((list) => live && setLabs(list));
    return () => {
      live = false;
    };
  }, [catalogOpen, t]);

  const unitLabels = { mm: t('unit.mm'), inch: t('unit.inch') };
  const showUnit = values.unit === 'px' ? 'mm' : values.unit;
  const len = (mm: number) => formatLength(mm, showUnit, locale, unitLabels);
  const settings = newAlbumSettings(name, values, background);
  const geometry = spreadGeometryFromSettings(settings);
  const spreads = spreadsFromPages(values.pageCount);
  const odd = values.pageCount % 2 === 1;
  const selectedSaved = saved.find((s) => s.id === tile) ?? null;
  const ownPanel = tile === CUSTOM_TILE || selectedSaved !== null;

  const edit = (patch: Partial<SizeValues>) => {
    setValues((v) => ({ ...v, ...patch }));
    setTile(CUSTOM_TILE);
    setLab(null);
  };
  const applyLab = (resolved: AppliedLab | null) => {
    if (!resolved) return setLab(null);
    setError(null);
    setLab(resolved);
    setTile(LAB_TILE);
    setValues((v) => labValues(resolved, v));
  };
  const chooseLab = async (key: string) => {
    const entry = labs.find((l) => l.key === key);
    if (!entry) return setLab(null);
    const resolved = await resolveLabProduct(entry.selection);
    if (resolved) applyLab(resolved);
  };
  const openCatalog = () =>
    openLabCatalogFor({
      start: lab?.selection ?? null,
      take: (spec: ResolvedLabSpec | null) => applyLab(spec ? ({ ...spec } as unknown as AppliedLab) : null),
    });
  const labKey = lab ? productKey(lab.selection) : '';
  const choose = (id: string) => {
    setError(null);
    setLab(null);
    setTile(id);
    const builtIn = builtInAlbumSizes.find((s) => s.id === id);
    const entry = saved.find((s) => s.id === id);
    if (builtIn) setValues(builtInValues(builtIn));
    else if (entry) setValues((v) => savedValues(entry, v.unit));
  };
  const confirmName = () => {
    if (!naming || !naming.text.trim()) return;
    if (naming.renaming && selectedSaved) {
      const next = renameSize(saved, selectedSaved.id, naming.text);
      if (next) setSaved(storeSavedSizes(next));
    } else {
      const result = saveSize(saved, values, naming.text, locale);
      setSaved(storeSavedSizes(result.list));
      setTile(result.id);
    }
    setNaming(null);
  };
  const submit = async () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    const failure = await createFromDialog({ settings, info, opensAutoFlow, lab: lab?.selection ?? null });
    setBusy(false);
    if (failure) setError(failure);
    else closeNewAlbumDialog();
  };
  const infoSummary = [info.names, info.place]
    .map((s) => s.trim())
    .filter(Boolean)
    .join(' · ');
  const size = (w: number, h: number) => `${len(w)} × ${len(h)}`;

  return (
    <DialogFrame
      open
      kind="form"
      size="lg"
      title={t('album.dialog.title')}
      testId="new-album-dialog"
      closeTestId="new-album-close"
      onClose={closeNewAlbumDialog}
      footer={
        <>
          <label className="new-album__check">
            <input
              type="checkbox"
              data-testid="new-album-open-autoflow"
              checked={opensAutoFlow}
              onChange={(e) => setOpensAutoFlow(e.target.checked)}
            />
            {t('newAlbum.openAutoFlow')}
          </label>
          <DialogButtons
            buttons={[
              { label: t('common.cancel'), onClick: closeNewAlbumDialog },
              { label: t('album.dialog.create'), testId: 'new-album-create', tone: 'primary', submits: 'new-album-form', disabled: busy },
            ]}
          />
        </>
      }
    >
      <div className="new-album">
        <form
          id="new-album-form"
          className="new-album__form"
          noValidate
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          <label className="settings-number">
            <span>{t('album.dialog.name')}</span>
            <input
              data-testid="album-name-input"
              className="field--name"
              required
              minLength={1}
              maxLength={120}
              placeholder={t('album.dialog.namePlaceholder')}
              value={name}
              onChange={(e) => setName(e.target.value)}
            />
          </label>

          <div className="new-album__lab">
            <label className="settings-number">
              <span>{t('newAlbum.labProduct')}</span>
              <select data-testid="new-album-lab" value={labKey} onChange={(e) => void chooseLab(e.target.value)}>
                <option value="">{t('exportWindow.print.noLab')}</option>
                {labs.map((l) => (
                  <option key={l.key} value={l.key}>
                    {l.label}
                  </option>
                ))}
                {lab && !labs.some((l) => l.key === labKey) && <option value={labKey}>{`${lab.labName} · ${lab.productName}`}</option>}
              </select>
            </label>
            <Button data-testid="new-album-lab-catalog" onClick={openCatalog}>
              {t('exportWindow.print.labCatalog')}
            </Button>
          </div>

          <div className="new-album__tiles" role="radiogroup" aria-label={t('album.dialog.preset')}>
            {builtInAlbumSizes.map((s) => (
              <button
                key={s.id}
                type="button"
                role="radio"
                aria-checked={tile === s.id}
                className="new-album__tile"
                data-testid={`new-album-size-${s.id}`}
                onClick={() => choose(s.id)}
              >
                <SpreadIcon widthMm={s.widthMm} heightMm={s.heightMm} />
                <TileTitle text={builtInTileText(s)} />
              </button>
            ))}
            {saved.map((s) => (
              <button
                key={s.id}
                type="button"
                role="radio"
                aria-checked={tile === s.id}
                className="new-album__tile"
                data-testid={`new-album-size-${s.id}`}
                onClick={() => choose(s.id)}
              >
                <SpreadIcon widthMm={s.pageWidthMm} heightMm={s.pageHeightMm} />
                <TileTitle text={savedTileText(s)} />
              </button>
            ))}
            <button
              type="button"
              role="radio"
              aria-checked={tile === CUSTOM_TILE}
              className="new-album__tile"
              data-testid={`new-album-size-${CUSTOM_TILE}`}
              onClick={() => choose(CUSTOM_TILE)}
            >
              <SpreadIcon widthMm={values.widthMm} heightMm={values.heightMm} />
              <TileTitle text={{ title: t('newAlbum.ownSize'), subtitleKey: 'newAlbum.sizeTile.custom' }} />
            </button>
          </div>

          {ownPanel && (
            <div className="new-album__own" data-testid="new-album-custom-size">
              <div role="group" aria-label={t('album.dialog.measurementUnit')} className="inspector-buttons">
                {UNITS.map((u) => (
                  <Button
                    key={u}
                    small
                    data-testid={`new-album-unit-${u}`}
                    aria-pressed={values.unit === u}
                    onClick={() => setValues((v) => ({ ...v, unit: u }))}
                  >
                    {t(`unit.${u}`)}
                  </Button>
                ))}
              </div>
              <div role="group" aria-label={t('album.dialog.orientation')} className="inspector-buttons">
                {ORIENTATIONS.map((o) => (
                  <Button
                    key={o}
                    small
                    aria-pressed={orientationForSize(values.widthMm, values.heightMm) === o}
                    data-testid={`new-album-orientation-${o}`}
                    onClick={() => {
                      const next = sizeForOrientation({ widthMm: values.widthMm, heightMm: values.heightMm }, o);
                      edit({ widthMm: next.widthMm, heightMm: next.heightMm });
                    }}
                  >
                    {t(`orientation.${o}`)}
                  </Button>
                ))}
              </div>
              <h4>
                {t('album.dialog.trimDimensions')} ({t(`unit.${values.unit}`)})
              </h4>
              <LengthInput
                label={t('album.dialog.width')}
                mm={values.widthMm}
                unit={values.unit}
                dpi={dpi}
                max={1000}
                testId="single-page-width-input"
                onMm={(mm) => edit({ widthMm: mm })}
              />
              <LengthInput
                label={t('album.dialog.height')}
                mm={values.heightMm}
                unit={values.unit}
                dpi={dpi}
                max={1000}
                testId="single-page-height-input"
                onMm={(mm) => edit({ heightMm: mm })}
              />
              {values.unit === 'px' && (
                <label className="settings-number">
                  <span>{t('album.dialog.dpi')}</span>
                  <input
                    type="number"
                    min={72}
                    max={1200}
                    step={1}
                    data-testid="album-dpi-input"
                    defaultValue={dpi}
                    onBlur={(e) => setDpi(parseDpi(e.target.value))}
                  />
                </label>
              )}
              <p className="inspector-hint" data-testid="new-album-spread-line">
                {t('album.dialog.spreadLine', {
                  trim: size(geometry.spreadTrimRectMm.widthMm, geometry.spreadTrimRectMm.heightMm),
                  bleed: size(geometry.spreadBleedRectMm.widthMm, geometry.spreadBleedRectMm.heightMm),
                })}
              </p>
              <label className="settings-number">
                <span>{t('album.dialog.pageCount', { spreads })}</span>
                <input
                  type="number"
                  min={2}
                  max={80}
                  step={1}
                  data-testid="album-page-count-input"
                  value={values.pageCount}
                  onChange={(e) => setValues((v) => ({ ...v, pageCount: parsePageCount(e.target.value) }))}
                />
              </label>
              <div className="inspector-buttons">
                <Button small data-testid="new-album-preset-save" onClick={() => setNaming({ renaming: false, text: '' })}>
                  {t('album.dialog.presetSave')}
                </Button>
                {selectedSaved && (
                  <>
                    <Button
                      small
                      data-testid="new-album-preset-rename"
                      onClick={() => setNaming({ renaming: true, text: selectedSaved.name })}
                    >
                      {t('album.dialog.presetRename')}
                    </Button>
                    <Button
                      small
                      data-testid="new-album-preset-delete"
                      onClick={() => {
                        setSaved(storeSavedSizes(deleteSize(saved, selectedSaved.id)));
                        setTile(CUSTOM_TILE);
                      }}
                    >
                      {t('album.dialog.presetDelete')}
                    </Button>
                  </>
                )}
              </div>
              {naming && (
                <div className="inspector-buttons">
                  <input
                    data-testid="new-album-preset-name"
                    maxLength={SAVED_NAME_MAX}
                    placeholder={t('album.dialog.presetName')}
                    value={naming.text}
                    autoFocus
                    onChange={(e) => setNaming({ ...naming, text: e.target.value })}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        confirmName();
                      }
                    }}
                  />
                  <Button small look="primary" data-testid="new-album-preset-confirm" disabled={!naming.text.trim()} onClick={confirmName}>
                    {t(naming.renaming ? 'album.dialog.presetRename' : 'common.save')}
                  </Button>
                  <Button small onClick={() => setNaming(null)}>
                    {t('common.cancel')}
                  </Button>
                </div>
              )}
            </div>
          )}

          <div role="group" aria-label={t('album.dialog.spreadPackage')} className="new-album__stepper">
            <span>{t('album.dialog.spreadPackage')}</span>
            <Button
              small
              data-testid="new-album-spreads-fewer"
              disabled={spreads <= 1}
              onClick={() => setValues((v) => ({ ...v, pageCount: 2 * Math.max(1, spreads - 1) }))}
            >
              −
            </Button>
            <strong data-testid="new-album-spread-count">{spreads}</strong>
            <Button
              small
              data-testid="new-album-spreads-more"
              disabled={spreads >= 40}
              onClick={() => setValues((v) => ({ ...v, pageCount: 2 * Math.min(40, spreads + 1) }))}
            >
              +
            </Button>
            <small>{t('newAlbum.pagesRange', { pages: values.pageCount, min: 1, max: 40 })}</small>
          </div>

          <details className="new-album__section" data-testid="new-album-margins-section">
            <summary>
              {t('album.dialog.printGuides')} ·{' '}
              {t('newAlbum.marginsSummary', {
                bleed: len(values.bleed.outerMm),
                safe: len(values.safeArea.outerMm),
                gutter: len(values.gutterMm),
              })}
            </summary>
            <MarginEditor
              name="bleed"
              title="album.dialog.bleed"
              value={values.bleed}
              linked={values.bleedLinked}
              unit={values.unit}
              dpi={dpi}
              max={50}
              onChange={(bleed, bleedLinked) => edit({ bleed, bleedLinked })}
            />
            <MarginEditor
              name="safe"
              title="album.dialog.safeArea"
              value={values.safeArea}
              linked={values.safeLinked}
              unit={values.unit}
              dpi={dpi}
              max={100}
              onChange={(safeArea, safeLinked) => edit({ safeArea, safeLinked })}
            />
            <LengthInput
              label={t('album.dialog.gutter')}
              mm={values.gutterMm}
              unit={values.unit}
              dpi={dpi}
              margin
              max={100}
              testId="album-gutter-input"
              onMm={(mm) => edit({ gutterMm: Math.min(mm, 100) })}
            />
          </details>

          <details className="new-album__section" data-testid="new-album-info-section">
            <summary>
              {t('album.dialog.infoSection')} · {infoSummary || t('newAlbum.info.empty')}
            </summary>
            <AlbumInfoForm value={info} onChange={setInfo} prefix="new-album-info" disabled={busy} />
          </details>

          {error && (
            <p role="alert" className="banner banner--error" data-testid="new-album-error">
              {error}
            </p>
          )}
        </form>
        <aside className="new-album__side">
          <h3>{t('album.dialog.preview.title')}</h3>
          <p data-testid="summary-spread-trim">
            {t('newAlbum.drawing.spread', { size: size(geometry.spreadTrimRectMm.widthMm, geometry.spreadTrimRectMm.heightMm) })}
          </p>
          <Preview values={values} />
          <dl className="new-album__summary">
            <dt>{t('album.dialog.summarySinglePage')}</dt>
            <dd data-testid="summary-single-page">{size(values.widthMm, values.heightMm)}</dd>
            <dt>{t('album.dialog.summarySpreadBleed')}</dt>
            <dd data-testid="summary-spread-bleed">{size(geometry.spreadBleedRectMm.widthMm, geometry.spreadBleedRectMm.heightMm)}</dd>
            <dt>{t('album.dialog.summaryCounts')}</dt>
            <dd data-testid="summary-spread-count">{t('album.dialog.summaryCountsValue', { spreads, pages: values.pageCount })}</dd>
          </dl>
          {odd && (
            <p className="inspector-hint" data-testid="new-album-odd-note">
              {t('album.dialog.oddPageNote', { page: values.pageCount })}
            </p>
          )}
        </aside>
      </div>
      <LabCatalogDialog />
    </DialogFrame>
  );
}
