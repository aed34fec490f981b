// The offline selection file: a self-contained page of the shoot's frames for the client to
// pick from, sized to fit an e-mail, with its estimate, preview, studio details, run and result.
import { useEffect, useMemo, useState } from 'react';
import { openOneDialog } from '../../bridge';
import { getLanguage, supportedLanguages, languageName, useT } from '../../i18n';
import { useCullModel, useCullStudioStore } from '../../state/culling/cullStudioStore';
import { usePreferences } from '../../state/settings/preferencesStore';
import { useExportStore } from '../../state/export/exportStore';
import {
  MAX_FRAMES,
  cancelSelection,
  digitsOnly,
  exportSelection,
  limitValue,
  pinValid,
  scheduleEstimate,
  selectionFileName,
  selectionRequest,
  useSelectionRun,
  type SelectionForm,
} from '../../state/culling/selectionForm';
import { replyNotices } from '../../state/replies/noticeStore';
import { itemLevel, pictureUrl } from '../../engine/culling/frameModel';
import { emailValid, formatSize, phoneValid } from '../../state/settings/settingsModel';
import { preferencesStore } from '../../state/settings/preferencesStore';
import { Button } from '../../components/actions/Button';

export function SelectionFilePanel() {
  const t = useT();
  const session = useCullStudioStore((s) => s.session)!;
  const { items } = useCullModel();
  const prefs = usePreferences((s) => s.preferences);
  const logoOn = useExportStore((s) => s.logoEnabled);
  const run = useSelectionRun();
  const byIndex = useMemo(() => [...items].sort((a, b) => a.entry.index - b.entry.index), [items]);
  const pickedCount = byIndex.filter((i) => itemLevel(i) === 'keep').length;
  const [form, setForm] = useState<SelectionForm>(() => ({
    title: session.folderName,
    which: pickedCount > 0 ? 'picked' : 'all',
    studioName: typeof prefs.studio.creator === 'string' ? prefs.studio.creator : '',
    locale: getLanguage(),
    limit: '',
    pin: '',
    note: '',
    longEdgePx: 1024,
    imageFormat: 'webp',
    destination: typeof prefs.export.outputFolder === 'string' && prefs.export.outputFolder !== '' ? prefs.export.outputFolder : null,
  }));
  const change = (patch: Partial<SelectionForm>) => setForm((f) => ({ ...f, ...patch }));

  const chosen = byIndex.filter((i) => form.which === 'all' || itemLevel(i) === 'keep');
  const frames = chosen.map((i) => i.entry.index);
  const recommendedItems = chosen.filter((i) => (i.mark?.rating ?? 0) >= 4);
  const recommended = recommendedItems.map((i) => i.entry.index);
  const request = selectionRequest(form, frames, recommended, prefs.studio as never, logoOn);
  const tooMany = frames.length > MAX_FRAMES;
  const limit = limitValue(form.limit);
  const valid = frames.length > 0 && !tooMany && limit.valid && pinValid(form.pin);
  const canCreate = valid && !run.exporting && form.destination !== null;

  const estimateKey = `${frames.join(',')}|${form.longEdgePx}|${form.imageFormat}`;
  useEffect(() => {
    scheduleEstimate(tooMany || frames.length === 0 ? null : request);
  }, [estimateKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const chooseDestination = async () => {
    const folder = await openOneDialog({ directory: true, title: t('selection.form.folder') }).catch(() => null);
    if (folder) change({ destination: folder });
  };
  const create = () => {
    if (!canCreate || !form.destination) return;
    const path = `${form.destination.replace(/\/+$/, '')}/${selectionFileName(form.title, session.folderName)}`;
    void exportSelection(request, path);
  };
  const estimate = run.estimate;

  return (
    <div className="cull-output selection-form" data-testid="selection-form">
      <label>
        {t('selection.form.title')}
        <input
          type="text"
          maxLength={120}
          value={form.title}
          data-testid="selection-title"
          onChange={(e) => change({ title: e.target.value })}
        />
      </label>
      <fieldset>
        <label>
          <input
            type="radio"
            checked={form.which === 'picked'}
            disabled={pickedCount === 0}
            data-testid="selection-picked"
            onChange={() => change({ which: 'picked' })}
          />{' '}
          {t('selection.form.picked', { count: pickedCount })}
        </label>
        <label>
          <input type="radio" checked={form.which === 'all'} data-testid="selection-all" onChange={() => change({ which: 'all' })} />{' '}
          {t('selection.form.all', { count: byIndex.length })}
        </label>
      </fieldset>
      {tooMany && (
        <p className="export-window__warning" role="alert" data-testid="selection-too-many">
          {t('selection.form.tooMany', { max: MAX_FRAMES })}
        </p>
      )}
      <p className="export-window__note">
        {recommended.length > 0 ? t('selection.form.recommended', { count: recommended.length }) : t('selection.form.noRecommended')}
      </p>
      <label>
        {t('selection.form.studioName')}
        <input type="text" maxLength={120} value={form.studioName} onChange={(e) => change({ studioName: e.target.value })} />
      </label>
      <label>
        {t('selection.form.language')}
        <select value={form.locale} onChange={(e) => change({ locale: e.target.value })}>
          {supportedLanguages().map((code) => (
            <option key={code} value={code}>
              {languageName(code)}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t('selection.form.limit')}
        <input
          type="text"
          inputMode="numeric"
          value={form.limit}
          data-testid="selection-limit"
          onChange={(e) => change({ limit: digitsOnly(e.target.value) })}
        />
        <span className="export-window__hint">{t('selection.form.limitHint')}</span>
      </label>
      <label>
        {t('selection.form.pin')}
        <input
          type="text"
          inputMode="numeric"
          value={form.pin}
          data-testid="selection-pin"
          onChange={(e) => change({ pin: digitsOnly(e.target.value) })}
        />
      </label>
      <label>
        {t('selection.form.note')}
        <textarea
          maxLength={600}
          value={form.note}
          placeholder={t('selection.form.notePlaceholder')}
          onChange={(e) => change({ note: e.target.value })}
        />
        <span className="export-window__hint">{t('selection.form.noteHint')}</span>
      </label>
      <label>
        {t('selection.form.longEdge')}
        <select
          value={form.longEdgePx}
          data-testid="selection-edge"
          onChange={(e) => change({ longEdgePx: Number(e.target.value) as SelectionForm['longEdgePx'] })}
        >
          {[800, 1024, 1280].map((px) => (
            <option key={px} value={px}>
              {px} px
            </option>
          ))}
        </select>
      </label>
      <label>
        {t('selection.form.format')}
        <select
          value={form.imageFormat}
          data-testid="selection-format"
          onChange={(e) => change({ imageFormat: e.target.value as SelectionForm['imageFormat'] })}
        >
          <option value="webp">WebP</option>
          <option value="jpeg">JPEG</option>
        </select>
      </label>
      <div className="cull-output__folder">
        <Button data-testid="selection-choose" onClick={() => void chooseDestination()}>
          {t('selection.form.folder')}
        </Button>{' '}
        <span className="export-window__hint" data-testid="selection-destination">
          {form.destination ?? '—'}
        </span>
      </div>
      <StudioSection studio={prefs.studio as Record<string, unknown>} logoOn={logoOn} />
      {estimate && !tooMany && frames.length > 0 && (
        <p data-testid="selection-estimate" className={estimate.onlineSuggested ? 'export-window__warning' : undefined}>
          {formatSize(estimate.totalBytes, t)} ·{' '}
          {estimate.sections > 1 ? t('selection.form.sections', { count: estimate.sections }) : t('selection.form.oneFile')}
          {estimate.onlineSuggested && <> · {t('selection.form.onlineSuggested', { count: 1000 })}</>}
        </p>
      )}
      <div className="selection-form__preview" data-testid="selection-preview">
        <strong>{form.title.trim() || session.folderName}</strong>
        <p>
          {limit.value !== null
            ? t('selection.form.previewCountLimit', { count: 0, limit: limit.value })
            : t('selection.form.previewCount', { count: 0 })}
        </p>
        {form.note.trim() && <p>{form.note}</p>}
        <p>
          <span className="chip">{t('selection.form.previewAll')}</span>
          {recommended.length > 0 && <span className="chip">{t('selection.form.previewRecommended')}</span>}
          <span className="chip">{t('selection.form.previewMine')}</span>
        </p>
        <div className="selection-form__grid">
          {chosen.slice(0, 6).map((item, n) => (
            <figure key={item.id} className={n === 0 ? 'is-picked' : undefined}>
              <img src={pictureUrl(session.generation, 'thumb', item.entry.index)} alt="" loading="lazy" />
              <figcaption>
                {n + 1}
                {recommended.includes(item.entry.index) && ' ★'}
              </figcaption>
            </figure>
          ))}
        </div>
      </div>
      <p>
        {t('exportWindow.summary.frameCount', { count: frames.length })} ·{' '}
        {t('exportWindow.summary.fileCount', { count: estimate?.sections ?? 1 })}
      </p>
      <p className="export-window__note">{t('selection.form.splitWhy', { mb: 25 })}</p>
      <p className="export-window__note">
        {t('selection.form.returnNote')}{' '}
        <Button look="quiet" data-testid="selection-paste-reply" onClick={() => replyNotices.openPaste(true)}>
          {t('replyMessage.paste.open')}
        </Button>
      </p>
      {run.exporting && run.progress && (
        <p data-testid="selection-running">
          {t('selection.form.running', { completed: run.progress.completed, total: run.progress.total })}
        </p>
      )}
      {!run.exporting && valid && form.destination === null && <p className="export-window__hint">{t('cullOutput.needFolder')}</p>}
      {run.stopped && <p className="export-window__warning">{t('selection.result.stopped')}</p>}
      {run.error && (
        <p className="export-window__warning" role="alert" data-testid="selection-failed">
          {t('selection.result.failed', { detail: run.error })}
        </p>
      )}
      {run.result && (
        <div className="export-window__result" data-testid="selection-result">
          <p>{t('selection.result.title')}</p>
          <ul>
            {run.result.files.map((f) => (
              <li key={f.path}>
                {f.label} ·{' '}
                {f.sections > 1
                  ? t('selection.result.section', { section: f.section, sections: f.sections, first: f.first, last: f.last })
                  : f.path.split('/').pop()}
              </li>
            ))}
          </ul>
          {run.result.skipped.length > 0 && (
            <p className="export-window__warning">
              {t('selection.result.skipped', { count: run.result.skipped.length, names: run.result.skipped.map((s) => s.name).join(', ') })}
            </p>
          )}
          <p>{t('selection.result.next')}</p>
        </div>
      )}
      {run.exporting ? (
        <Button data-testid="selection-cancel" onClick={cancelSelection}>
          {t('common.cancel')}
        </Button>
      ) : (
        <Button look="primary" disabled={!canCreate} data-testid="selection-create" onClick={create}>
          {t('exportWindow.primary.proof')}
        </Button>
      )}
    </div>
  );
}

/** A contact of the studio kept as typed; on leaving the field a valid changed text is saved. */
function ContactField({
  field,
  label,
  type,
  stored,
  valid,
  errorKey,
}: {
  field: 'offlineWhatsapp' | 'offlineEmail';
  label: string;
  type: 'tel' | 'email';
  stored: string;
  valid: (text: string) => boolean;
  errorKey: string;
}) {
  const t = useT();
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? stored;
  const ok = shown.trim() === '' || valid(shown);
  return (
    <label>
      {label}{' '}
      <input
        type={type}
        maxLength={type === 'email' ? 254 : 32}
        value={shown}
        aria-invalid={!ok}
        data-testid={`selection-studio-${field}`}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          if (ok && shown.trim() !== stored) void preferencesStore.setNow('studio', { [field]: shown.trim() });
          setText(null);
        }}
      />
      {!ok && (
        <span className="export-window__warning" role="alert">
          {t(errorKey)}
        </span>
      )}
    </label>
  );
}

/** The studio's details the selection file carries: its contacts and its logo, folded. */
function StudioSection({ studio, logoOn }: { studio: Record<string, unknown>; logoOn: boolean }) {
  const t = useT();
  const text = (key: string) => (typeof studio[key] === 'string' ? (studio[key] as string) : '');
  const logo = text('logoPath');
  const chooseLogo = async () => {
    const path = await openOneDialog({
      title: t('gallery.send.chooseLogo'),
      filters: [{ name: t('gallery.send.logoFilter'), extensions: ['png', 'jpg', 'jpeg'] }],
    }).catch(() => null);
    if (path) void preferencesStore.setNow('studio', { logoPath: path });
  };
  return (
    <details data-testid="selection-studio">
      <summary>{t('delivery.metadata.title')}</summary>
      <p className="export-window__note">{t('selection.form.studioFromSettings')}</p>
      <ContactField
        field="offlineEmail"
        label={t('settings.offline.email')}
        type="email"
        stored={text('offlineEmail')}
        valid={emailValid}
        errorKey="settings.offline.emailInvalid"
      />
      <ContactField
        field="offlineWhatsapp"
        label={t('settings.offline.whatsapp')}
        type="tel"
        stored={text('offlineWhatsapp')}
        valid={phoneValid}
        errorKey="settings.offline.whatsappInvalid"
      />
      <label>
        <input
          type="checkbox"
          checked={logoOn}
          disabled={logo === ''}
          data-testid="selection-studio-logo"
          onChange={(e) => useExportStore.setState({ logoEnabled: e.target.checked })}
        />{' '}
        {t('gallery.send.watermarkLogo')}
      </label>{' '}
      <span className="export-window__hint">{logo === '' ? t('gallery.send.noLogo') : (logo.split('/').pop() ?? logo)}</span>{' '}
      <Button small data-testid="selection-studio-choose-logo" onClick={() => void chooseLogo()}>
        {logo === '' ? t('gallery.send.chooseLogo') : t('gallery.send.changeLogo')}
      </Button>
    </details>
  );
}
