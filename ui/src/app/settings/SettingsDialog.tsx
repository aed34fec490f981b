// The settings dialog: a search field and the sections on the left, the chosen section on
// the right. There is no apply button: every control edits the preferences store's working
// copy, which saves by itself, and the header says so.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import { isBeta, LANGUAGES, useT } from '../../i18n';
import { DialogFrame } from '../dialogs/DialogFrame';
import { preferencesStore, renderTemplate, templateIsValid, usePreferences, type Preferences } from './preferencesStore';
import { RESTORABLE, restoreSection, SECTIONS, sectionFor, sectionMatches, textMatches, type SectionId } from './settingsModel';
import './settings.css';

/** The row filter of the shown section: null shows every row. */
const RowFilter = createContext<string | null>(null);

type Edit = (d: Preferences) => void;
const change = (edit: Edit) => preferencesStore.change(edit);

function Row({ label, hint, keywords = [], testId, children }: { label: string; hint?: string; keywords?: string[]; testId?: string; children: ReactNode }) {
  const filter = useContext(RowFilter);
  if (filter !== null && ![label, hint ?? '', ...keywords].some((text) => textMatches(text, filter))) return null;
  return (
    <div className="settings-row" data-testid={testId}>
      <div className="settings-row__text">
        <span className="settings-row__label">{label}</span>
        {hint && <span className="settings-row__hint">{hint}</span>}
      </div>
      <div className="settings-row__control">{children}</div>
    </div>
  );
}

function Select<T extends string | number>({ testId, label, value, options, onChange, disabled }: { testId: string; label: string; value: T; options: readonly (readonly [T, string])[]; onChange: (value: T) => void; disabled?: boolean }) {
  return (
    <select
      data-testid={testId}
      aria-label={label}
      value={String(value)}
      disabled={disabled}
      onChange={(event) => {
        const picked = options.find(([v]) => String(v) === event.target.value);
        if (picked) onChange(picked[0]);
      }}
    >
      {options.map(([v, text]) => (
        <option key={String(v)} value={String(v)}>
          {text}
        </option>
      ))}
    </select>
  );
}

function Switch({ testId, label, checked, onChange }: { testId: string; label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return <input type="checkbox" role="switch" data-testid={testId} aria-label={label} checked={checked} onChange={(event) => onChange(event.target.checked)} />;
}

/** A number field that stores only finite values within its range, and shows the stored value on leaving. */
function NumberField({ testId, label, value, min, max, onValue }: { testId: string; label: string; value: number; min: number; max: number; onValue: (value: number) => void }) {
  const [text, setText] = useState<string | null>(null);
  return (
    <label className="settings-number">
      <span>{label}</span>
      <input
        type="number"
        step={0.1}
        min={min}
        max={max}
        data-testid={testId}
        value={text ?? String(value)}
        onChange={(event) => {
          setText(event.target.value);
          const n = Number(event.target.value);
          if (event.target.value.trim() !== '' && Number.isFinite(n) && n >= min && n <= max) onValue(n);
        }}
        onBlur={() => setText(null)}
      />
    </label>
  );
}

function GeneralSection({ p }: { p: Preferences }) {
  const t = useT();
  const g = p.general;
  return (
    <div className="settings-group" data-testid="preferences-general">
      <Row label={t('preferences.language')} keywords={LANGUAGES.map((l) => l.name)}>
        <Select
          testId="preferences-language"
          label={t('preferences.language')}
          value={g.language}
          options={LANGUAGES.map((l) => [l.code, isBeta(l.code) ? t('settings.language.betaItem', { language: t(`preferences.language.${l.code}`) }) : t(`preferences.language.${l.code}`)] as const)}
          onChange={(v) => change((d) => void (d.general.language = v))}
        />
      </Row>
      <Row label={t('preferences.units')}>
        <Select
          testId="preferences-units"
          label={t('preferences.units')}
          value={String(g.units)}
          options={[
            ['mm', t('settings.general.unitMm')],
            ['inch', t('settings.general.unitInch')],
          ]}
          onChange={(v) => change((d) => void (d.general.units = v))}
        />
      </Row>
      <Row label={t('settings.general.autosave')} hint={t('settings.general.autosaveHint')}>
        <Select
          testId="preferences-autosave-seconds"
          label={t('settings.general.autosave')}
          value={Number(g.autosaveSeconds)}
          options={[15, 30, 60, 120].map((s) => [s, t('settings.general.autosaveEvery', { seconds: s })] as const)}
          onChange={(v) => change((d) => void (d.general.autosaveSeconds = v))}
        />
      </Row>
      <Row label={t('preferences.undoDepth')}>
        <Select
          testId="preferences-undo-depth"
          label={t('preferences.undoDepth')}
          value={Number(g.undoDepth)}
          options={[50, 100, 200].map((n) => [n, t('preferences.undoDepthOption', { count: n })] as const)}
          onChange={(v) => change((d) => void (d.general.undoDepth = v))}
        />
      </Row>
      <Row label={t('settings.general.updateAtLaunch')} hint={t('settings.general.updateAtLaunchHint')}>
        <Switch testId="preferences-update-at-launch" label={t('settings.general.updateAtLaunch')} checked={g.checkUpdatesAtLaunch !== false} onChange={(v) => change((d) => void (d.general.checkUpdatesAtLaunch = v))} />
      </Row>
    </div>
  );
}

function CanvasSection({ p }: { p: Preferences }) {
  const t = useT();
  const g = p.general;
  const margins = [t('preferences.defaultBleed'), t('preferences.defaultSafeArea'), t('preferences.defaultGutter')];
  return (
    <div className="settings-group" data-testid="preferences-canvas">
      <Row label={t('settings.canvas.margins')} hint={t('settings.canvas.marginsHint')} keywords={margins}>
        <NumberField testId="preferences-default-bleed" label={margins[0]} value={Number(g.defaultBleedMm)} min={0} max={50} onValue={(v) => change((d) => void (d.general.defaultBleedMm = v))} />
        <NumberField testId="preferences-default-safe" label={margins[1]} value={Number(g.defaultSafeAreaMm)} min={0} max={100} onValue={(v) => change((d) => void (d.general.defaultSafeAreaMm = v))} />
        <NumberField testId="preferences-default-gutter" label={margins[2]} value={Number(g.defaultGutterMm)} min={0} max={100} onValue={(v) => change((d) => void (d.general.defaultGutterMm = v))} />
      </Row>
      <Row label={t('settings.canvas.frameGap')} hint={t('settings.canvas.frameGapHint')}>
        <Select
          testId="preferences-frame-gap"
          label={t('settings.canvas.frameGap')}
          value={Number(g.defaultFrameGapMm)}
          options={[0, 2, 3, 4, 6, 8, 10].map((n) => [n, `${n} ${t('unit.mm')}`] as const)}
          onChange={(v) => change((d) => void (d.general.defaultFrameGapMm = v))}
        />
      </Row>
      <Row label={t('settings.canvas.smartGuides')} hint={t('settings.canvas.smartGuidesHint')}>
        <Switch testId="preferences-smart-guides" label={t('settings.canvas.smartGuides')} checked={g.smartGuides !== false} onChange={(v) => change((d) => void (d.general.smartGuides = v))} />
      </Row>
      <Row label={t('settings.canvas.lowDpi')} hint={t('settings.canvas.lowDpiHint')}>
        <Select
          testId="preferences-low-dpi"
          label={t('settings.canvas.lowDpi')}
          value={Number(g.lowDpiWarning)}
          options={[150, 200, 250, 300].map((n) => [n, `${n} DPI`] as const)}
          onChange={(v) => change((d) => void (d.general.lowDpiWarning = v))}
        />
      </Row>
      <Row label={t('preferences.gridSize')}>
        <input
          type="range"
          min={60}
          max={200}
          step={10}
          data-testid="preferences-grid-size"
          aria-label={t('preferences.gridSize')}
          value={Number(g.gridSizePx)}
          onChange={(event) => change((d) => void (d.general.gridSizePx = Number(event.target.value)))}
        />
      </Row>
      <Row label={t('preferences.previewQuality')} hint={t('preferences.previewQualityHint')}>
        <Select
          testId="preferences-preview-quality"
          label={t('preferences.previewQuality')}
          value={String(p.performance.previewQuality)}
          options={[
            ['thumb', t('preferences.previewQuality.thumb')],
            ['preview', t('preferences.previewQuality.preview')],
            ['hires', t('preferences.previewQuality.hires')],
          ]}
          onChange={(v) => change((d) => void (d.performance.previewQuality = v))}
        />
      </Row>
      <Row label={t('preferences.canvasAntiAliasing')}>
        <Switch testId="preferences-canvas-aa" label={t('preferences.canvasAntiAliasing')} checked={p.performance.canvasAntiAliasing !== false} onChange={(v) => change((d) => void (d.performance.canvasAntiAliasing = v))} />
      </Row>
    </div>
  );
}

/** The quality list: 90, 92, 95, 98 and the stored value when it is another in range. */
export function qualityOptions(stored: number): number[] {
  const list = [90, 92, 95, 98];
  if (Number.isInteger(stored) && stored >= 90 && stored <= 98 && !list.includes(stored)) list.push(stored);
  return list.sort((a, b) => a - b);
}

function TemplateField({ value }: { value: string }) {
  const t = useT();
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? value;
  const valid = templateIsValid(shown);
  return (
    <div className="settings-template">
      <input
        type="text"
        maxLength={120}
        data-testid="preferences-filename-template"
        aria-label={t('preferences.fileNameTemplate')}
        title={t('preferences.fileNameTemplateHint')}
        value={shown}
        onChange={(event) => {
          setText(event.target.value);
          if (templateIsValid(event.target.value)) change((d) => void (d.export.fileNameTemplate = event.target.value));
        }}
        onBlur={() => setText(null)}
      />
      {valid ? (
        <span className="settings-row__hint" data-testid="preferences-filename-template-preview">
          {`${renderTemplate(shown, 'sample-album', 4)}.jpg`}
        </span>
      ) : (
        <span className="settings-row__hint settings-row__hint--error" data-testid="preferences-filename-template-error">
          {t('preferences.fileNameTemplateInvalid')}
        </span>
      )}
    </div>
  );
}

function ExportSection({ p }: { p: Preferences }) {
  const t = useT();
  const quality = (n: number) => [n, t(n >= 95 ? 'settings.export.quality.high' : 'settings.export.quality.balanced', { value: n })] as const;
  return (
    <div className="settings-group" data-testid="preferences-export">
      <Row label={t('preferences.exportDpi')}>
        <Select
          testId="preferences-export-dpi"
          label={t('preferences.exportDpi')}
          value={Number(p.general.exportDpi)}
          options={[150, 240, 300, 400, 600].map((n) => [n, `${n} DPI`] as const)}
          onChange={(v) => change((d) => void (d.general.exportDpi = v))}
        />
      </Row>
      <Row label={t('preferences.jpegQuality')} hint={t('settings.export.jpegHint')}>
        <Select testId="preferences-jpeg-quality" label={t('preferences.jpegQuality')} value={Number(p.export.jpegQuality)} options={qualityOptions(Number(p.export.jpegQuality)).map(quality)} onChange={(v) => change((d) => void (d.export.jpegQuality = v))} />
      </Row>
      <Row label={t('preferences.pdfQuality')}>
        <Select testId="preferences-pdf-quality" label={t('preferences.pdfQuality')} value={Number(p.export.pdfQuality)} options={qualityOptions(Number(p.export.pdfQuality)).map(quality)} onChange={(v) => change((d) => void (d.export.pdfQuality = v))} />
      </Row>
      <Row label={t('preferences.fileNameTemplate')}>
        <TemplateField value={String(p.export.fileNameTemplate)} />
      </Row>
    </div>
  );
}

function IntegrationsSection({ p }: { p: Preferences }) {
  const t = useT();
  const i = p.integrations;
  const interval = Number(i.pollIntervalSec);
  const intervals = [5, 10, 30, 60];
  if (Number.isInteger(interval) && interval >= 5 && interval <= 60 && !intervals.includes(interval)) intervals.push(interval);
  return (
    <div className="settings-group" data-testid="preferences-integrations">
      <Row label={t('preferences.integrations.strategyTitle')} hint={t('settings.integrations.copyNote')}>
        <Select
          testId="preferences-editor-strategy"
          label={t('preferences.integrations.strategyTitle')}
          value={String(i.externalEditorStrategy ?? 'ask')}
          options={[
            ['ask', t('preferences.integrations.strategyAsk')],
            ['copy', t('preferences.integrations.strategyCopy')],
            ['original', t('preferences.integrations.strategyOriginal')],
          ]}
          onChange={(v) => change((d) => void (d.integrations.externalEditorStrategy = v))}
        />
      </Row>
      <Row label={t('preferences.integrations.liveSyncEnabled')} hint={t('preferences.integrations.liveSyncHint')}>
        <Switch testId="preferences-live-sync" label={t('preferences.integrations.liveSyncEnabled')} checked={i.liveSyncEnabled !== false} onChange={(v) => change((d) => void (d.integrations.liveSyncEnabled = v))} />
      </Row>
      <Row label={t('preferences.integrations.pollNetwork')} hint={t('preferences.integrations.pollNetworkHint')}>
        <Switch testId="preferences-poll-network" label={t('preferences.integrations.pollNetwork')} checked={i.pollNetworkVolumes !== false} onChange={(v) => change((d) => void (d.integrations.pollNetworkVolumes = v))} />
      </Row>
      <Row label={t('preferences.integrations.pollInterval')}>
        <Select
          testId="preferences-poll-interval"
          label={t('preferences.integrations.pollInterval')}
          value={interval}
          disabled={i.pollNetworkVolumes === false}
          options={intervals.sort((a, b) => a - b).map((n) => [n, t('settings.integrations.intervalOption', { seconds: n })] as const)}
          onChange={(v) => change((d) => void (d.integrations.pollIntervalSec = v))}
        />
      </Row>
      <Row label={t('settings.integrations.xmp')} hint={t('settings.integrations.xmpHint')}>
        <Switch testId="preferences-xmp" label={t('settings.integrations.xmp')} checked={i.xmpSidecars !== false} onChange={(v) => change((d) => void (d.integrations.xmpSidecars = v))} />
      </Row>
    </div>
  );
}

function StorageSection({ p, filtered }: { p: Preferences; filtered: boolean }) {
  const t = useT();
  const limits = (stored: number, base: number[], lo: number) => {
    const list = [...base];
    if (Number.isInteger(stored) && stored >= lo && stored <= 51200 && !list.includes(stored)) list.push(stored);
    return list.sort((a, b) => a - b).map((mb) => [mb, t('settings.storage.limit', { size: mb >= 1024 ? `${mb / 1024} ${t('unit.gb')}` : `${mb} ${t('unit.mb')}` })] as const);
  };
  return (
    <>
      {!filtered && (
        <p className="settings-privacy" data-testid="preferences-privacy">
          {t('preferences.privacy.localFirst')}
        </p>
      )}
      {!filtered && <h3 className="settings-subheading">{t('settings.storage.title')}</h3>}
      <div className="settings-group" data-testid="preferences-performance">
        <Row label={t('settings.storage.previews')}>
          <Select testId="preferences-cache-limit" label={t('settings.storage.previews')} value={Number(p.performance.cacheLimitMb)} options={limits(Number(p.performance.cacheLimitMb), [1024, 2048, 5120, 10240, 20480, 51200], 256)} onChange={(v) => change((d) => void (d.performance.cacheLimitMb = v))} />
        </Row>
        <Row label={t('settings.storage.analysis')}>
          <Select testId="preferences-analysis-cache-limit" label={t('settings.storage.analysis')} value={Number(p.performance.analysisCacheLimitMb)} options={limits(Number(p.performance.analysisCacheLimitMb), [100, 250, 500, 1024, 2048, 5120], 100)} onChange={(v) => change((d) => void (d.performance.analysisCacheLimitMb = v))} />
        </Row>
      </div>
    </>
  );
}

function SectionBody({ id, p, filtered }: { id: SectionId; p: Preferences; filtered: boolean }) {
  const t = useT();
  if (id === 'general') return <GeneralSection p={p} />;
  if (id === 'albumCanvas') return <CanvasSection p={p} />;
  if (id === 'exportColor') return <ExportSection p={p} />;
  if (id === 'integrations') return <IntegrationsSection p={p} />;
  if (id === 'privacyData') return <StorageSection p={p} filtered={filtered} />;
  return <p className="empty-note">{t('shell.notYet')}</p>;
}

/** Mounted afresh on every opening, so the section and search start from the request. */
export function SettingsDialog() {
  const open = usePreferences((s) => s.isDialogOpen);
  const requestedTab = usePreferences((s) => s.requestedTab);
  const openings = usePreferences((s) => s.openings);
  if (!open) return null;
  return <OpenSettingsDialog key={openings} requestedTab={requestedTab} />;
}

function OpenSettingsDialog({ requestedTab }: { requestedTab: string | null }) {
  const t = useT();
  const saveState = usePreferences((s) => s.saveState);
  const error = usePreferences((s) => s.error);
  const p = usePreferences((s) => s.preferences);
  const [active, setActive] = useState<SectionId>(() => sectionFor(requestedTab));
  const [query, setQuery] = useState('');

  const searching = query.trim() !== '';
  const matching = useMemo(() => SECTIONS.filter((id) => !searching || sectionMatches(id, query, t)), [searching, query, t]);
  const shown: SectionId | null = !searching || matching.includes(active) ? active : (matching[0] ?? null);
  const rowFilter = shown && searching && !textMatches(t(`settings.section.${shown}`), query) ? query : null;

  return (
    <DialogFrame
      open
      onClose={() => void preferencesStore.closeDialog()}
      kind="panel"
      size="xl"
      title={t('preferences.title')}
      testId="settings-dialog"
      closeTestId="settings-close"
      className="settings-dialog"
    >
      <div className="settings-dialog__status" data-testid="settings-save-status" data-state={saveState} role={saveState === 'error' ? 'alert' : 'status'}>
        {saveState === 'error' ? error || t('preferences.error.save') : t('settings.autoSaved')}
      </div>
      <div className="settings-dialog__body">
        <nav className="settings-dialog__nav">
          <input type="search" data-testid="settings-search" aria-label={t('settings.search')} placeholder={t('settings.search')} value={query} onChange={(event) => setQuery(event.target.value)} />
          {matching.map((id) => (
            <button key={id} type="button" className="settings-dialog__section" data-testid={`settings-section-${id}`} data-active={id === shown ? 'true' : 'false'} onClick={() => setActive(id)}>
              {t(`settings.section.${id}`)}
            </button>
          ))}
        </nav>
        <div className="settings-dialog__content" data-testid={shown ? `settings-content-${shown}` : undefined}>
          {shown === null ? (
            <p className="empty-note" data-testid="settings-search-empty">
              {t('settings.searchEmpty')}
            </p>
          ) : (
            <RowFilter.Provider value={rowFilter}>
              <h2 className="settings-dialog__heading">{t(`settings.section.${shown}`)}</h2>
              <SectionBody id={shown} p={p} filtered={rowFilter !== null} />
              {RESTORABLE.has(shown) && rowFilter === null && (
                <button type="button" className="button button--small" data-testid="settings-restore-defaults" onClick={() => change((d) => restoreSection(shown, d))}>
                  {t('settings.restoreDefaults')}
                </button>
              )}
            </RowFilter.Provider>
          )}
        </div>
      </div>
    </DialogFrame>
  );
}
