// The settings dialog: a search field and the sections on the left, the chosen section on
// the right. There is no apply button: every control edits the preferences store's working
// copy, which saves by itself, and the header says so.
import { LegalRow } from '../../components/support/LegalRow';
import { OpenSourceRow } from '../../components/support/OpenSourceRow';
import { UpdaterPanel } from '../../components/support/UpdaterPanel';
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { invoke, isInShell, openOneDialog } from '../../bridge';
import { isBeta, LANGUAGES, useT } from '../../i18n';
import { useAlbumDocument, type CanvasGuides } from '../../state/album/documentStore';
import { toggleGuide } from '../../state/album/navigation';
import { askConfirm } from '../../state/dialogs/store';
import { appActions } from '../../state/world/appWorld';
import { DialogFrame } from '../../components/dialogs/DialogFrame';
import { librarySettings, setScanError } from '../../state/library/libraryStore';
import { startTourFlow } from '../../state/welcome/flows';
import { TOUR_COMPLETED_KEY } from '../../state/welcome/tourStore';
import { preferencesStore, renderTemplate, templateIsValid, usePreferences, type Preferences } from '../../state/settings/preferencesStore';
import { useSettingsSlots } from '../../state/settings/settingsSlots';
import {
  emailValid,
  formatSize,
  phoneValid,
  RESTORABLE,
  restoreSection,
  SECTIONS,
  sectionFor,
  sectionMatches,
  textMatches,
  type SectionId,
} from '../../state/settings/settingsModel';
import './settings.css';
import { AccountTab } from './AccountTab';
import { actionChordText } from '../../commands/actions';
import { builtInAlbumSizes, builtInTileText } from '../../engine/album';
import { actionManager } from '../../commands/actionManager';
import { ActionButton } from '../../components/actions/Gated';
import {
  errorMessageKey,
  importIccProfile,
  listIccProfiles,
  ProofClientError,
  removeIccProfile,
  useImportedProfiles,
} from '../../state/proof/proofStore';
import { EditorChoice, useEditorHint } from './EditorChoice';
import { hasLearned, hasSteps, signedStep, useCullLearned } from '../../state/culling/learned';
import { Button } from '../../components/actions/Button';
import { RangeInput } from '../../components/fields/RangeInput';

/** The row filter of the shown section: null shows every row. */
const RowFilter = createContext<string | null>(null);

type Edit = (d: Preferences) => void;
const change = (edit: Edit) => preferencesStore.change(edit);

function Row({
  label,
  hint,
  keywords = [],
  testId,
  children,
}: {
  label: string;
  hint?: string;
  keywords?: string[];
  testId?: string;
  children: ReactNode;
}) {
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

function Select<T extends string | number>({
  testId,
  label,
  value,
  options,
  onChange,
  disabled,
}: {
  testId: string;
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
  disabled?: boolean;
}) {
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

/** The built-in album sizes as the new-album tiles name them; a stored id of no built-in size stays listed. */
function presetOptions(t: (key: string) => string, stored: string): (readonly [string, string])[] {
  const options = builtInAlbumSizes.map((size) => {
    const text = builtInTileText(size);
    const title = text.titleUnitKey ? `${text.title} ${t(text.titleUnitKey)}` : text.title;
    return [size.id, text.subtitleKey ? `${title} · ${t(text.subtitleKey)}` : title] as const;
  });
  if (stored && !builtInAlbumSizes.some((size) => size.id === stored)) options.push([stored, stored] as const);
  return options;
}

function Switch({
  testId,
  label,
  checked,
  onChange,
}: {
  testId: string;
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <input
      type="checkbox"
      role="switch"
      data-testid={testId}
      aria-label={label}
      checked={checked}
      onChange={(event) => onChange(event.target.checked)}
    />
  );
}

/** A row of buttons of which one is pressed: the chosen value. */
function Segmented<T extends string>({
  testId,
  label,
  value,
  options,
  onChange,
}: {
  testId: string;
  label: string;
  value: T;
  options: readonly (readonly [T, string])[];
  onChange: (value: T) => void;
}) {
  return (
    <div className="settings-segmented" role="group" aria-label={label} data-testid={testId} data-value={value}>
      {options.map(([v, text]) => (
        <button key={v} type="button" aria-pressed={v === value} data-testid={`${testId}-${v}`} onClick={() => v !== value && onChange(v)}>
          {text}
        </button>
      ))}
    </div>
  );
}

/** A number field that stores only finite values within its range, and shows the stored value on leaving. */
function NumberField({
  testId,
  label,
  value,
  min,
  max,
  onValue,
}: {
  testId: string;
  label: string;
  value: number;
  min: number;
  max: number;
  onValue: (value: number) => void;
}) {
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

/** Start Tour: forget that the tour was finished, then run it (which closes this dialog). */
async function startTourAgain(): Promise<void> {
  try {
    window.localStorage.removeItem(TOUR_COMPLETED_KEY);
  } catch {
    // Without storage the tour simply runs.
  }
  await startTourFlow();
}

const GUIDES: readonly (readonly [keyof CanvasGuides, string])[] = [
  ['showBleed', 'preferences.guides.bleed'],
  ['showSafeArea', 'preferences.guides.safeArea'],
  ['showGutter', 'preferences.guides.gutter'],
  ['showDimensions', 'preferences.guides.rulers'],
];

function GuidesRow() {
  const t = useT();
  const guides = useAlbumDocument((s) => s.guides);
  const labels = GUIDES.map(([, key]) => t(key));
  return (
    <Row label={t('preferences.canvas.guides')} hint={t('settings.canvas.guidesHint')} keywords={labels}>
      {GUIDES.map(([name], i) => (
        <label key={name} className="settings-check">
          <input type="checkbox" data-testid={`preferences-guide-${name}`} checked={guides[name]} onChange={() => toggleGuide(name)} />
          {labels[i]}
        </label>
      ))}
    </Row>
  );
}

function GeneralSection({ p }: { p: Preferences }) {
  const t = useT();
  const g = p.general;
  const beta = isBeta(g.language);
  return (
    <div className="settings-group" data-testid="preferences-general">
      <Row
        label={t('preferences.language')}
        hint={beta ? t('settings.language.betaNote') : undefined}
        keywords={LANGUAGES.map((l) => l.name)}
      >
        <Select
          testId="preferences-language"
          label={t('preferences.language')}
          value={g.language}
          options={LANGUAGES.map(
            (l) =>
              [
                l.code,
                isBeta(l.code)
                  ? t('settings.language.betaItem', { language: t(`preferences.language.${l.code}`) })
                  : t(`preferences.language.${l.code}`),
              ] as const,
          )}
          onChange={(v) => change((d) => void (d.general.language = v))}
        />
        {beta && (
          <>
            <span className="settings-badge" data-testid="preferences-language-beta">
              {t('preferences.language.beta')}
            </span>
            <Button
              look="link"
              data-testid="preferences-language-report"
              onClick={() => appActions().reportTranslation('preferences.general')}
            >
              {t('preferences.language.report')}
            </Button>
          </>
        )}
      </Row>
      <Row label={t('settings.general.theme')} hint={t('settings.general.themeHint')}>
        <Segmented
          testId="preferences-theme"
          label={t('settings.general.theme')}
          value={String(g.theme ?? 'dark')}
          options={[
            ['dark', t('settings.general.themeDark')],
            ['light', t('settings.general.themeLight')],
            ['system', t('settings.general.themeSystem')],
          ]}
          onChange={(v) => void preferencesStore.setNow('general', { theme: v })}
        />
      </Row>
      <Row label={t('settings.general.photoSurround')} hint={t('settings.general.photoSurroundHint')}>
        <Segmented
          testId="preferences-photo-surround"
          label={t('settings.general.photoSurround')}
          value={String(g.photoSurround ?? 'auto')}
          options={[
            ['auto', t('settings.general.surroundAuto')],
            ['dark', t('settings.general.themeDark')],
            ['mid', t('settings.general.surroundMid')],
            ['light', t('settings.general.surroundLight')],
          ]}
          onChange={(v) => change((d) => void (d.general.photoSurround = v))}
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
      <Row label={t('preferences.defaultPreset')} hint={t('settings.general.defaultSizeHint')}>
        <Select
          testId="preferences-default-preset"
          label={t('preferences.defaultPreset')}
          value={String(g.defaultPagePresetId ?? builtInAlbumSizes[0].id)}
          options={presetOptions(t, String(g.defaultPagePresetId ?? ''))}
          onChange={(v) => change((d) => void (d.general.defaultPagePresetId = v))}
        />
      </Row>
      <Row label={t('settings.general.autosave')} hint={t('settings.general.autosaveHint', { chord: actionChordText('file.save') ?? '' })}>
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
        <Switch
          testId="preferences-update-at-launch"
          label={t('settings.general.updateAtLaunch')}
          checked={g.checkUpdatesAtLaunch !== false}
          onChange={(v) => change((d) => void (d.general.checkUpdatesAtLaunch = v))}
        />
      </Row>
      <Row label={t('tour.title')} hint={t('preferences.tourHint')}>
        <Button small data-testid="preferences-show-tour" onClick={() => void startTourAgain()}>
          {t('preferences.showTour')}
        </Button>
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
        <NumberField
          testId="preferences-default-bleed"
          label={margins[0]}
          value={Number(g.defaultBleedMm)}
          min={0}
          max={50}
          onValue={(v) => change((d) => void (d.general.defaultBleedMm = v))}
        />
        <NumberField
          testId="preferences-default-safe"
          label={margins[1]}
          value={Number(g.defaultSafeAreaMm)}
          min={0}
          max={100}
          onValue={(v) => change((d) => void (d.general.defaultSafeAreaMm = v))}
        />
        <NumberField
          testId="preferences-default-gutter"
          label={margins[2]}
          value={Number(g.defaultGutterMm)}
          min={0}
          max={100}
          onValue={(v) => change((d) => void (d.general.defaultGutterMm = v))}
        />
      </Row>
      <GuidesRow />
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
        <Switch
          testId="preferences-smart-guides"
          label={t('settings.canvas.smartGuides')}
          checked={g.smartGuides !== false}
          onChange={(v) => change((d) => void (d.general.smartGuides = v))}
        />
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
      <Row label={t('canvas.backdrop.label')}>
        <Select
          testId="preferences-canvas-backdrop"
          label={t('canvas.backdrop.label')}
          value={String(g.canvasBackdrop ?? 'theme')}
          options={[
            ['theme', t('canvas.backdrop.theme')],
            ['neutral18', t('canvas.backdrop.neutral18')],
            ['charcoal', t('canvas.backdrop.charcoal')],
            ['light_gray', t('canvas.backdrop.lightGray')],
            ['black', t('canvas.backdrop.black')],
            ['white', t('canvas.backdrop.white')],
          ]}
          onChange={(v) => change((d) => void (d.general.canvasBackdrop = v))}
        />
      </Row>
      <Row label={t('preferences.gridSize')}>
        <RangeInput
          min={60}
          max={200}
          step={10}
          data-testid="preferences-grid-size"
          aria-label={t('preferences.gridSize')}
          value={Number(g.gridSizePx)}
          onValue={(v) => change((d) => void (d.general.gridSizePx = v))}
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
        <Switch
          testId="preferences-canvas-aa"
          label={t('preferences.canvasAntiAliasing')}
          checked={p.performance.canvasAntiAliasing !== false}
          onChange={(v) => change((d) => void (d.performance.canvasAntiAliasing = v))}
        />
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
  const quality = (n: number) =>
    [n, t(n >= 95 ? 'settings.export.quality.high' : 'settings.export.quality.balanced', { value: n })] as const;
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
        <Select
          testId="preferences-jpeg-quality"
          label={t('preferences.jpegQuality')}
          value={Number(p.export.jpegQuality)}
          options={qualityOptions(Number(p.export.jpegQuality)).map(quality)}
          onChange={(v) => change((d) => void (d.export.jpegQuality = v))}
        />
      </Row>
      <Row label={t('preferences.pdfQuality')}>
        <Select
          testId="preferences-pdf-quality"
          label={t('preferences.pdfQuality')}
          value={Number(p.export.pdfQuality)}
          options={qualityOptions(Number(p.export.pdfQuality)).map(quality)}
          onChange={(v) => change((d) => void (d.export.pdfQuality = v))}
        />
      </Row>
      <OutputFolderRow folder={typeof p.export.outputFolder === 'string' && p.export.outputFolder !== '' ? p.export.outputFolder : null} />
      <Row label={t('preferences.fileNameTemplate')}>
        <TemplateField value={String(p.export.fileNameTemplate)} />
      </Row>
    </div>
  );
}

function OutputFolderRow({ folder }: { folder: string | null }) {
  const t = useT();
  const label = t('preferences.outputFolder');
  const choose = async () => {
    const picked = await openOneDialog({ directory: true, title: label });
    if (picked) change((d) => void (d.export.outputFolder = picked));
  };
  return (
    <Row label={label} hint={folder ?? t('settings.export.destinationDefault')}>
      <span className="settings-row__path" data-testid="preferences-output-folder" title={folder ?? undefined}>
        {folder ?? ''}
      </span>
      <Button small data-testid="preferences-output-folder-choose" onClick={() => void choose()}>
        {t('preferences.outputFolderChoose')}
      </Button>
      <Button
        small
        data-testid="preferences-output-folder-clear"
        disabled={folder === null}
        onClick={() => change((d) => void (d.export.outputFolder = null))}
      >
        {t('preferences.outputFolderClear')}
      </Button>
    </Row>
  );
}

/** A contact field kept as typed; on leaving it, a valid text that differs is stored at once. */
function ContactField({
  testId,
  label,
  type,
  maxLength,
  placeholder,
  stored,
  valid,
  errorKey,
  field,
}: {
  testId: string;
  label: string;
  type: 'tel' | 'email';
  maxLength: number;
  placeholder: string;
  stored: string;
  valid: (text: string) => boolean;
  errorKey: string;
  field: 'offlineWhatsapp' | 'offlineEmail';
}) {
  const t = useT();
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? stored;
  const ok = shown.trim() === '' || valid(shown);
  return (
    <Row label={label} hint={ok ? t('settings.offline.note') : undefined}>
      <input
        type={type}
        data-testid={testId}
        aria-label={label}
        maxLength={maxLength}
        placeholder={placeholder}
        value={shown}
        aria-invalid={!ok}
        onChange={(event) => setText(event.target.value)}
        onBlur={() => {
          if (ok && shown.trim() !== stored) void preferencesStore.setNow('studio', { [field]: shown.trim() });
          setText(null);
        }}
      />
      {!ok && (
        <span className="settings-row__hint settings-row__hint--error" role="alert" data-testid={`${testId}-error`}>
          {t(errorKey)}
        </span>
      )}
    </Row>
  );
}

function OfflineGroup({ p, filtered }: { p: Preferences; filtered: boolean }) {
  const t = useT();
  const studio = p.studio as Record<string, unknown>;
  return (
    <>
      {!filtered && <h3 className="settings-subheading">{t('settings.offline.title')}</h3>}
      <div className="settings-group" data-testid="preferences-offline">
        <ContactField
          testId="preferences-offline-whatsapp"
          label={t('settings.offline.whatsapp')}
          type="tel"
          maxLength={32}
          placeholder="+44 7700 900000"
          stored={typeof studio.offlineWhatsapp === 'string' ? studio.offlineWhatsapp : ''}
          valid={phoneValid}
          errorKey="settings.offline.whatsappInvalid"
          field="offlineWhatsapp"
        />
        <ContactField
          testId="preferences-offline-email"
          label={t('settings.offline.email')}
          type="email"
          maxLength={254}
          placeholder="studio@example.com"
          stored={typeof studio.offlineEmail === 'string' ? studio.offlineEmail : ''}
          valid={emailValid}
          errorKey="settings.offline.emailInvalid"
          field="offlineEmail"
        />
      </div>
    </>
  );
}

function IntegrationsSection({ p }: { p: Preferences }) {
  const t = useT();
  const i = p.integrations;
  const editorHint = useEditorHint();
  const interval = Number(i.pollIntervalSec);
  const intervals = [5, 10, 30, 60];
  if (Number.isInteger(interval) && interval >= 5 && interval <= 60 && !intervals.includes(interval)) intervals.push(interval);
  return (
    <div className="settings-group" data-testid="preferences-integrations">
      <Row label={t('preferences.integrations.editor')} hint={editorHint}>
        <EditorChoice p={p} />
      </Row>
      <Row
        label={t('preferences.integrations.strategyTitle', { chord: actionChordText('item.editExternal') ?? '' })}
        hint={t('settings.integrations.copyNote')}
      >
        <Select
          testId="preferences-editor-strategy"
          label={t('preferences.integrations.strategyTitle', { chord: actionChordText('item.editExternal') ?? '' })}
          value={String(i.externalEditorStrategy ?? 'ask')}
          options={[
            ['ask', t('preferences.integrations.strategyAsk')],
            ['copy', t('preferences.integrations.strategyCopy')],
            ['original', t('preferences.integrations.strategyOriginal')],
          ]}
          onChange={(v) => change((d) => void (d.integrations.externalEditorStrategy = v))}
        />
      </Row>
      <Row label={t('preferences.integrations.showEditorNotice')} hint={t('preferences.integrations.showEditorNoticeHelp')}>
        <Switch
          testId="preferences-editor-notice"
          label={t('preferences.integrations.showEditorNotice')}
          checked={i.showExternalEditorNotice !== false}
          onChange={(v) => change((d) => void (d.integrations.showExternalEditorNotice = v))}
        />
      </Row>
      <Row label={t('preferences.integrations.liveSyncEnabled')} hint={t('preferences.integrations.liveSyncHint')}>
        <Switch
          testId="preferences-live-sync"
          label={t('preferences.integrations.liveSyncEnabled')}
          checked={i.liveSyncEnabled !== false}
          onChange={(v) => change((d) => void (d.integrations.liveSyncEnabled = v))}
        />
      </Row>
      <Row label={t('preferences.integrations.pollNetwork')} hint={t('preferences.integrations.pollNetworkHint')}>
        <Switch
          testId="preferences-poll-network"
          label={t('preferences.integrations.pollNetwork')}
          checked={i.pollNetworkVolumes !== false}
          onChange={(v) => change((d) => void (d.integrations.pollNetworkVolumes = v))}
        />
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
        <Switch
          testId="preferences-xmp"
          label={t('settings.integrations.xmp')}
          checked={i.xmpSidecars !== false}
          onChange={(v) => change((d) => void (d.integrations.xmpSidecars = v))}
        />
      </Row>
    </div>
  );
}

/** The thumbnail cache's size from the runtime facts (which the library keeps too); null when unknown. */
async function previewCacheBytes(): Promise<number | null> {
  if (!isInShell()) return null;
  try {
    const facts = await invoke('get_runtime_diagnostics');
    librarySettings.setDiagnostics(facts);
    return typeof facts.cachedBytes === 'number' ? facts.cachedBytes : null;
  } catch {
    return null;
  }
}

/** The culling studio's stored learning: what it learned, and forgetting it. */
function LearnedEntry() {
  const t = useT();
  const filter = useContext(RowFilter);
  const learned = useCullLearned((s) => s.learned);
  const failed = useCullLearned((s) => s.failed);
  const resetting = useCullLearned((s) => s.resetting);
  const resetFailed = useCullLearned((s) => s.resetFailed);
  useEffect(() => void useCullLearned.getState().load(), []);
  const reset = async () => {
    const confirmed = await askConfirm({
      title: t('settings.privacy.learnedResetTitle'),
      message: t('settings.privacy.learnedResetBody'),
      confirmLabel: t('settings.privacy.learnedResetYes'),
      cancelLabel: t('common.cancel'),
      tone: 'warning',
    });
    if (confirmed) await useCullLearned.getState().reset();
  };
  const steps = hasSteps(learned)
    ? t('settings.privacy.learnedSteps', {
        blur: signedStep(learned!.blur),
        eyes: signedStep(learned!.eyes),
        exposure: signedStep(learned!.exposure),
      })
    : null;
  const stored = hasLearned(learned)
    ? t('settings.privacy.learnedStored', { count: learned!.examples ?? 0, shoots: learned!.shoots ?? 0 })
    : null;
  const state = failed
    ? t('settings.privacy.learnedFailed')
    : stored
      ? [steps, stored].filter(Boolean).join(' · ')
      : t('settings.privacy.learnedNone');
  const label = t('settings.privacy.learned');
  const hint = t('settings.privacy.learnedHint');
  if (filter !== null && ![label, hint, state].some((text) => textMatches(text, filter))) return null;
  return (
    <div className="settings-group" data-testid="preferences-learned">
      <Row label={label} hint={hint} keywords={[state]}>
        <Button small data-testid="preferences-learned-reset" disabled={resetting || !hasLearned(learned)} onClick={() => void reset()}>
          {t('settings.privacy.learnedReset')}
        </Button>
      </Row>
      <p className="settings-row__hint" data-testid="preferences-learned-state" data-learned={hasLearned(learned) ? 'yes' : 'no'}>
        {state}
      </p>
      {resetFailed && (
        <p className="settings-row__hint settings-row__hint--error" role="alert" data-testid="preferences-learned-failed">
          {t('settings.privacy.learnedResetFailed')}
        </p>
      )}
    </div>
  );
}

function StorageSection({ p, filtered }: { p: Preferences; filtered: boolean }) {
  const t = useT();
  const filter = useContext(RowFilter);
  const settingsSlots = useSettingsSlots();
  const limits = (stored: number, base: number[], lo: number) => {
    const list = [...base];
    if (Number.isInteger(stored) && stored >= lo && stored <= 51200 && !list.includes(stored)) list.push(stored);
    return list.sort((a, b) => a - b).map((mb) => [mb, t('settings.storage.limit', { size: formatSize(mb * 1024 * 1024, t) })] as const);
  };
  const [previewBytes, setPreviewBytes] = useState<number | null>(null);
  const [analysisBytes, setAnalysisBytes] = useState<number | null>(null);
  const [clearing, setClearing] = useState(false);
  const refreshAnalysisBytes = async () => setAnalysisBytes(isInShell() ? await invoke('analysis_cache_size').catch(() => null) : null);
  useEffect(() => {
    let live = true;
    void previewCacheBytes().then((bytes) => live && setPreviewBytes(bytes));
    if (isInShell())
      void invoke('analysis_cache_size').then(
        (bytes) => live && setAnalysisBytes(bytes),
        () => undefined,
      );
    return () => {
      live = false;
    };
  }, []);
  const changeAnalysisLimit = async (limitMb: number) => {
    change((d) => void (d.performance.analysisCacheLimitMb = limitMb));
    if (!isInShell()) return;
    await invoke('prune_analysis_cache', { limitMb }).catch(() => undefined);
    await refreshAnalysisBytes();
  };
  const clearTemporary = async () => {
    const confirmed = await askConfirm({
      title: t('settings.storage.clearTitle'),
      message: t('settings.storage.clearBody'),
      confirmLabel: t('settings.storage.clearConfirm'),
      cancelLabel: t('common.cancel'),
      tone: 'warning',
    });
    if (!confirmed) return;
    setClearing(true);
    try {
      librarySettings.setDiagnostics(await invoke('clear_thumbnail_cache'));
      await invoke('clear_analysis_cache');
    } catch (error) {
      setScanError(error);
    } finally {
      setClearing(false);
      setPreviewBytes(await previewCacheBytes());
      await refreshAnalysisBytes();
    }
  };
  return (
    <>
      {!filtered && (
        <p className="settings-privacy" data-testid="preferences-privacy">
          {t('preferences.privacy.localFirst')}
        </p>
      )}
      {settingsSlots.privacyCard && <settingsSlots.privacyCard filter={filter} />}
      <LearnedEntry />
      {!filtered && <h3 className="settings-subheading">{t('settings.storage.title')}</h3>}
      <div className="settings-group" data-testid="preferences-performance">
        <Row
          label={t('settings.storage.previews')}
          hint={previewBytes === null ? undefined : t('settings.storage.used', { size: formatSize(previewBytes, t) })}
        >
          <Select
            testId="preferences-cache-limit"
            label={t('settings.storage.previews')}
            value={Number(p.performance.cacheLimitMb)}
            options={limits(Number(p.performance.cacheLimitMb), [1024, 2048, 5120, 10240, 20480, 51200], 256)}
            onChange={(v) => change((d) => void (d.performance.cacheLimitMb = v))}
          />
        </Row>
        <Row
          label={t('settings.storage.analysis')}
          hint={analysisBytes === null ? undefined : t('settings.storage.used', { size: formatSize(analysisBytes, t) })}
        >
          <Select
            testId="preferences-analysis-cache-limit"
            label={t('settings.storage.analysis')}
            value={Number(p.performance.analysisCacheLimitMb)}
            options={limits(Number(p.performance.analysisCacheLimitMb), [100, 250, 500, 1024, 2048, 5120], 100)}
            onChange={(v) => void changeAnalysisLimit(v)}
          />
        </Row>
        <Row label={t('settings.storage.temp')} hint={t('settings.storage.tempHint')}>
          <Button
            small
            data-testid="preferences-clear-temporary"
            disabled={clearing || !isInShell()}
            title={isInShell() ? undefined : t('shell.notYet')}
            onClick={() => void clearTemporary()}
          >
            {t('settings.storage.clear')}
          </Button>
        </Row>
      </div>
    </>
  );
}

/** Working space, and the imported lab profiles the soft proof can simulate: import and remove. */
function ColorSection() {
  const t = useT();
  const profiles = useImportedProfiles((s) => s.profiles);
  const [errorCode, setErrorCode] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (isInShell()) listIccProfiles().catch(() => undefined);
  }, []);
  // Every action clears the last alert; a failure keeps the list as it was.
  const act = async (work: () => Promise<unknown>) => {
    setErrorCode(null);
    setBusy(true);
    try {
      await work();
      await listIccProfiles().catch(() => undefined);
    } catch (error) {
      const code = error instanceof ProofClientError ? error.code : 'proof.color_failed';
      setErrorCode(code.startsWith('color.profile_invalid') ? 'color.profile_invalid' : code);
    } finally {
      setBusy(false);
    }
  };
  const importProfile = () =>
    act(async () => {
      const path = await openOneDialog({
        title: t('color.profiles.importTitle'),
        filters: [{ name: t('color.profiles.filter'), extensions: ['icc', 'icm'] }],
      });
      if (path) await importIccProfile(path);
    });
  const remove = async (sha256: string, name: string) => {
    const sure = await askConfirm({
      title: t('settings.color.removeTitle', { name }),
      message: t('settings.color.removeBody'),
      confirmLabel: t('settings.color.remove'),
      cancelLabel: t('common.cancel'),
      destructive: true,
    });
    if (sure) await act(() => removeIccProfile(sha256));
  };
  const names = profiles.map((profile) => profile.name);
  return (
    <>
      <h3 className="settings-subheading">{t('settings.color.title')}</h3>
      <div className="settings-group" data-testid="color-settings">
        <Row label={t('settings.color.working')} hint={t('settings.color.workingHint')}>
          <span data-testid="working-space-value">{t('settings.color.srgb')}</span>
        </Row>
        <Row
          label={t('settings.color.labProfiles')}
          hint={names.length > 0 ? t('settings.color.labProfilesHint', { names: names.join(', ') }) : t('settings.color.labProfilesNone')}
          keywords={names}
        >
          <Button
            small
            data-testid="import-icc-profile"
            disabled={busy || !isInShell()}
            title={isInShell() ? undefined : t('shell.notYet')}
            onClick={() => void importProfile()}
          >
            {t('color.profiles.import')}
          </Button>
        </Row>
        {profiles.map((profile) => (
          <Row key={profile.sha256} label={profile.name} keywords={[t('settings.color.labProfiles')]} testId="icc-profile-row">
            <Button
              small
              data-testid="icc-profile-remove"
              aria-label={t('color.profiles.remove', { name: profile.name })}
              disabled={busy}
              onClick={() => void remove(profile.sha256, profile.name)}
            >
              {t('settings.color.remove')}
            </Button>
          </Row>
        ))}
        {errorCode && (
          <p className="banner banner--error" role="alert" data-testid="color-settings-error">
            {t(errorMessageKey(errorCode))}
          </p>
        )}
      </div>
    </>
  );
}

function SectionBody({ id, p, filtered }: { id: SectionId; p: Preferences; filtered: boolean }) {
  const t = useT();
  if (id === 'account') return <AccountTab />;
  if (id === 'general') return <GeneralSection p={p} />;
  if (id === 'albumCanvas') return <CanvasSection p={p} />;
  if (id === 'exportColor')
    return (
      <>
        <ExportSection p={p} />
        <ColorSection />
        <OfflineGroup p={p} filtered={filtered} />
      </>
    );
  if (id === 'integrations') return <IntegrationsSection p={p} />;
  if (id === 'privacyData') return <StorageSection p={p} filtered={filtered} />;
  if (id === 'about') return <SettingsLocationRow />;
  return <p className="empty-note">{t('shell.notYet')}</p>;
}

function SettingsLocationRow() {
  const t = useT();
  const path = usePreferences((s) => s.path);
  return (
    <div className="settings-group" data-testid="preferences-about">
      <UpdaterPanel />
      <Row label={t('settings.about.diagnostics')} hint={t('settings.about.diagnosticsHint')}>
        <ActionButton
          action="help.diagnostics"
          className="button button--small"
          data-testid="preferences-diagnostics"
          onClick={() => void actionManager.run('help.diagnostics', 'ui')}
        >
          {t('settings.about.diagnosticsOpen')}
        </ActionButton>
      </Row>
      <LegalRow />
      <OpenSourceRow />
      <Row label={t('settings.about.stored.title')} hint={t('settings.about.stored.body')}>
        <Button
          small
          data-testid="preferences-reveal-settings"
          disabled={!path}
          title={path ?? undefined}
          onClick={() => path && void invoke('reveal_in_finder', { path }).catch(() => undefined)}
        >
          {t('browser.contextMenu.revealInFinder')}
        </Button>
      </Row>
    </div>
  );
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
      <div
        className="settings-dialog__status"
        data-testid="settings-save-status"
        data-state={saveState}
        role={saveState === 'error' ? 'alert' : 'status'}
      >
        {saveState === 'error' ? error || t('preferences.error.save') : t('settings.autoSaved')}
      </div>
      <div className="settings-dialog__body">
        <nav className="settings-dialog__nav">
          <input
            type="search"
            data-testid="settings-search"
            aria-label={t('settings.search')}
            placeholder={t('settings.search')}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
          {matching.map((id) => (
            <button
              key={id}
              type="button"
              className="settings-dialog__section"
              data-testid={`settings-section-${id}`}
              data-active={id === shown ? 'true' : 'false'}
              onClick={() => setActive(id)}
            >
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
                <Button small data-testid="settings-restore-defaults" onClick={() => change((d) => restoreSection(shown, d))}>
                  {t('settings.restoreDefaults')}
                </Button>
              )}
            </RowFilter.Provider>
          )}
        </div>
      </div>
    </DialogFrame>
  );
}
