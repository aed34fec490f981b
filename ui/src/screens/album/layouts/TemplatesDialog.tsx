// The "Templates" dialog: the built-in library (by photo count and type, with why a template
// does not fit the spread) and "My Templates" (save this spread, import and export template
// files, place empty frames, delete). Applying is one undo step; the dialog closes on success.
import { useEffect, useState } from 'react';
import { gridSlotImages, type Spread } from '../../../engine/album';
import { filterTemplates, STYLE_KEYS, styleOptions, type Direction, type StyleName } from './templateFilters';
import {
  extendedTemplates,
  isSinglePageTemplate,
  resolveRegionFrame,
  templatesForPage,
  type LayoutTemplate,
  type TemplateFamily,
} from '../../../engine/layout';
import { errorText } from '../../../state/notices/errorText';
import { tkey, useT } from '../../../i18n';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { useAlbumDocument } from '../../../state/album/documentStore';
import {
  cycleKey,
  effectiveScope,
  jumpToLayout,
  layoutCandidatesFor,
  refreshCycle,
  useLayoutCycle,
} from '../../../state/album/layouts/cycle';
import {
  applyToActiveSpread,
  customTemplateReason,
  exportToFile,
  framesInSlotOrder,
  importFromFile,
  removeTemplate,
  saveActiveSpread,
  useCustomTemplates,
  type CustomTemplate,
} from './customTemplates';
import { FramePreview, type PreviewFrame } from '../../../components/preview/FramePreview';
import { photoAddress } from '../../../state/album/photoSource';
import { actionChordText } from '../../../commands/actions';

import { openTemplates, useTemplatesDialog } from './templatesDialogStore';
import { Button } from '../../../components/actions/Button';

export { openTemplates, useTemplatesDialog } from './templatesDialogStore';
const close = () => useTemplatesDialog.setState({ open: false });

export function TemplatesButton() {
  const t = useT();
  return (
    <button type="button" className="inspector-button inspector-button--small" data-testid="layout-templates-open" onClick={openTemplates}>
      {t('templates.open')}
    </button>
  );
}

type Reason = 'locked' | 'noPhotos' | 'count' | 'space' | 'rightPage' | 'singlePage' | 'tooManyPhotos';
const REASON_KEYS: Record<Reason, string> = {
  locked: tkey('templates.reason.locked'),
  noPhotos: tkey('templates.reason.noPhotos'),
  count: tkey('templates.reason.count'),
  space: tkey('templates.reason.space'),
  rightPage: tkey('templates.reason.rightPage'),
  singlePage: tkey('templates.reason.singlePage'),
  tooManyPhotos: tkey('templates.reason.tooManyPhotos'),
};
const FAMILY_KEYS: Record<TemplateFamily, string> = {
  grid: tkey('templates.family.grid'),
  hero: tkey('templates.family.hero'),
  asymmetric: tkey('templates.family.asymmetric'),
  editorial: tkey('templates.family.editorial'),
  panoramic: tkey('templates.family.panoramic'),
  mosaic: tkey('templates.family.mosaic'),
};
const DIRECTION_KEYS: Record<Direction, string> = {
  horizontal: tkey('templates.direction.horizontal'),
  vertical: tkey('templates.direction.vertical'),
  square: tkey('templates.direction.square'),
};
const ERROR_KEYS: Record<string, string> = {
  missing_name: tkey('customTemplate.error.missing_name'),
  no_spread: tkey('customTemplate.error.no_spread'),
  no_photos: tkey('customTemplate.error.no_photos'),
  invalid_json: tkey('customTemplate.error.invalid_json'),
  bad_format: tkey('customTemplate.error.bad_format'),
  unsupported_version: tkey('customTemplate.error.unsupported_version'),
  invalid_slots: tkey('customTemplate.error.invalid_slots'),
  invalid_texts: tkey('customTemplate.error.invalid_texts'),
  not_found: tkey('customTemplate.error.not_found'),
  locked: tkey('customTemplate.error.locked'),
  photo_count_mismatch: tkey('customTemplate.error.photo_count_mismatch'),
  desktop_only: tkey('customTemplate.error.desktop_only'),
};

/** The template file refusals of the native side, by the code its reply starts with. */
const NATIVE_KEYS: Record<string, string> = {
  TEMPLATE_BAD_EXTENSION: tkey('error.TEMPLATE_BAD_EXTENSION'),
  TEMPLATE_TOO_LARGE: tkey('error.TEMPLATE_TOO_LARGE'),
  TEMPLATE_INVALID_JSON: tkey('error.TEMPLATE_INVALID_JSON'),
  TEMPLATE_BAD_FORMAT: tkey('error.TEMPLATE_BAD_FORMAT'),
  TEMPLATE_READ_FAILED: tkey('error.TEMPLATE_READ_FAILED'),
  TEMPLATE_WRITE_FAILED: tkey('error.TEMPLATE_WRITE_FAILED'),
};
const nativeRefusal = (detail: string, translate: (key: string) => string) => {
  const key = NATIVE_KEYS[/^([A-Z][A-Z0-9_]*)(?::|$)/.exec(detail)?.[1] ?? ''];
  return key ? translate(key) : errorText(detail).text;
};

const hasPhoto = (e: { photoId?: string | null }) => typeof e.photoId === 'string' && e.photoId !== '';

function libraryReason(
  template: LayoutTemplate,
  spread: Spread,
  photoCount: number,
  fitting: Set<string>,
  sideScope: boolean,
): Reason | null {
  if (spread.locked === true) return 'locked';
  if (photoCount === 0) return 'noPhotos';
  if (template.photoCount !== photoCount) return 'count';
  if (fitting.has(template.id)) return null;
  if (sideScope) return 'space';
  const right = spread.rightPage !== null && spread.rightPage !== undefined;
  if (template.requiresRightPage && !right) return 'rightPage';
  if (right && isSinglePageTemplate(template)) return 'singlePage';
  return 'space';
}

interface Status {
  key: string;
  params?: Record<string, string | number>;
  detail?: string;
}

export function TemplatesDialog() {
  const open = useTemplatesDialog((s) => s.open);
  const spread = useAlbumDocument((s) => (s.activeSurfaceKind === 'spread' ? s.album.spreads[s.activeSpreadIndex] : undefined));
  if (!open) return null;
  return spread ? <TemplatesBody key={spread.id} spread={spread} /> : null;
}

function TemplatesBody({ spread }: { spread: Spread }) {
  const t = useT();
  const { tab, realPhotos } = useTemplatesDialog();
  const background = useAlbumDocument((s) => String(s.album.settings.backgroundColor ?? '#ffffff'));
  const custom = useCustomTemplates((s) => s.templates);
  const photos = framesInSlotOrder(spread).filter(hasPhoto);
  const [count, setCount] = useState(Math.max(1, Math.min(12, photos.length || 1)));
  const [family, setFamily] = useState<TemplateFamily | 'all'>('all');
  const [direction, setDirection] = useState<Direction | 'all'>('all');
  const [style, setStyle] = useState<StyleName | 'all'>('all');
  const [selected, setSelected] = useState<string | null>(null);
  const [status, setStatus] = useState<Status | null>(null);
  const [form, setForm] = useState<{ name: string; category: string } | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const scope = effectiveScope(spread);
  const key = cycleKey(spread, scope);
  useLayoutCycle();
  useEffect(() => void refreshCycle(spread), [spread, key]);
  const candidates = layoutCandidatesFor(key);
  const fitting = new Set(candidates.map((c) => c.templateId));
  const pool = scope === 'spread' ? extendedTemplates() : templatesForPage(scope);
  const styles = styleOptions(pool);
  const list = filterTemplates(pool, { count, family, style: styles.includes(style as StyleName) ? style : 'all', direction });
  const thumbs = photos.map((e) => photoAddress(e.photoId as string, 60, 60) ?? undefined);
  const fill = (frames: { x: number; y: number; width: number; height: number }[]): PreviewFrame[] =>
    frames.map((f, i) => ({ ...f, photoUrl: realPhotos ? thumbs[i] : undefined }));
  const g = spread.geometryMm;
  const trim = g.spreadTrimRectMm;
  const regionFrames = (tp: LayoutTemplate) =>
    fill(
      [...tp.regions]
        .sort((a, b) => a.slotIndex - b.slotIndex)
        .map((r) => {
          const f = resolveRegionFrame(r, g, 6);
          return { x: f.xMm, y: f.yMm, width: f.widthMm, height: f.heightMm };
        }),
    );
  const customFrames = (ct: CustomTemplate) =>
    fill(
      ct.slots.map((s) => ({
        x: trim.xMm + s.x * trim.widthMm,
        y: trim.yMm + s.y * trim.heightMm,
        width: s.width * trim.widthMm,
        height: s.height * trim.heightMm,
      })),
    );
  const selectedLibrary = tab === 'library' ? list.find((tp) => tp.id === selected) : undefined;
  const selectedCustom = tab === 'mine' ? custom.find((c) => c.id === selected) : undefined;
  const reason: Reason | null = selectedLibrary
    ? libraryReason(selectedLibrary, spread, photos.length, fitting, scope !== 'spread')
    : selectedCustom
      ? customTemplateReason(selectedCustom, spread)
      : null;
  const reasonParams = selectedLibrary
    ? { count: selectedLibrary.photoCount, have: photos.length }
    : selectedCustom
      ? { count: selectedCustom.slots.length, have: gridSlotImages(spread).length }
      : {};
  const fail = (code: string, detail?: string) => {
    if (code === 'cancelled') return;
    setStatus({ key: ERROR_KEYS[code] ?? tkey('customTemplate.error.generic'), detail: detail ? nativeRefusal(detail, t) : undefined });
  };
  /** Import or export through the native side: the success message, or the refusal with the native text. */
  const fileAction = async (run: () => Promise<{ ok: true } | { ok: false; code: string; detail?: string }>, doneKey: string) => {
    const r = await run();
    if (r.ok) setStatus({ key: doneKey });
    else fail(r.code, r.detail);
  };
  const apply = () => {
    if (selectedLibrary) {
      const at = candidates.findIndex((c) => c.templateId === selectedLibrary.id);
      const result = at >= 0 ? jumpToLayout(at) : ({ ok: false, reason: 'no_candidates' } as const);
      if (result.ok) close();
      else setStatus({ key: REASON_KEYS[result.reason === 'locked' ? 'locked' : 'space'] });
    } else if (selectedCustom) {
      const result = applyToActiveSpread(selectedCustom.id, 'auto');
      if (result.ok) close();
      else fail(result.code);
    }
  };
  const pageName = scope === 'left' ? t('panel.spread.scope.left') : scope === 'right' ? t('panel.spread.scope.right') : null;
  const description = [
    t('templates.spread', { number: spread.spreadNumber }),
    pageName,
    t('templates.photoCount', { count: photos.length }),
  ]
    .filter(Boolean)
    .join(' · ');
  const footerText = reason
    ? t(REASON_KEYS[reason], reasonParams)
    : status
      ? `${t(status.key)}${status.detail ? ` ${status.detail}` : ''}`
      : t('templates.undoHint', { chord: actionChordText('edit.undo') ?? '' });
  return (
    <DialogFrame
      open
      kind="panel"
      size="xl"
      title={t('templates.title')}
      description={description}
      testId="templates-dialog"
      closeTestId="templates-close"
      onClose={close}
      footer={
        <>
          <span className="templates__footer-text" data-testid="templates-status">
            {footerText}
          </span>
          <Button
            look="primary"
            data-testid="templates-apply"
            disabled={(!selectedLibrary && !selectedCustom) || reason !== null}
            onClick={apply}
          >
            {t(scope === 'spread' ? 'templates.applySpread' : 'templates.applyPage')}
          </Button>
        </>
      }
    >
      <div className="templates__bar">
        <div role="tablist" className="inspector-buttons">
          {(['library', 'mine'] as const).map((k) => (
            <button
              key={k}
              type="button"
              role="tab"
              aria-selected={tab === k}
              className={`button button--small${tab === k ? ' button--primary' : ''}`}
              data-testid={`templates-tab-${k}`}
              onClick={() => {
                useTemplatesDialog.setState({ tab: k });
                setSelected(null);
                setStatus(null);
              }}
            >
              {t(k === 'library' ? 'templates.tab.library' : 'templates.tab.mine')}
            </button>
          ))}
        </div>
        <label className="templates__toggle">
          <input type="checkbox" checked={realPhotos} onChange={(e) => useTemplatesDialog.setState({ realPhotos: e.target.checked })} />
          {t('templates.realPhotos')}
        </label>
      </div>
      {tab === 'library' ? (
        <>
          <div className="templates__filters">
            <Button small aria-label={t('templates.fewer')} disabled={count <= 1} onClick={() => setCount(count - 1)}>
              −
            </Button>
            <span data-testid="templates-count">{count}</span>
            <Button small aria-label={t('templates.more')} disabled={count >= 12} onClick={() => setCount(count + 1)}>
              +
            </Button>
            <span className="inspector-hint">1 – 12</span>
            <select
              aria-label={t('templates.type')}
              value={family}
              onChange={(e) => setFamily(e.target.value as TemplateFamily | 'all')}
              data-testid="templates-family"
            >
              <option value="all">{t('templates.allTypes')}</option>
              {(Object.keys(FAMILY_KEYS) as TemplateFamily[]).map((f) => (
                <option key={f} value={f}>
                  {t(FAMILY_KEYS[f])}
                </option>
              ))}
            </select>
            <select
              aria-label={t('templates.style')}
              value={styles.includes(style as StyleName) ? style : 'all'}
              onChange={(e) => setStyle(e.target.value as StyleName | 'all')}
              data-testid="templates-style"
            >
              <option value="all">{t('templates.allStyles')}</option>
              {styles.map((st) => (
                <option key={st} value={st}>
                  {t(STYLE_KEYS[st])}
                </option>
              ))}
            </select>
            <select
              aria-label={t('templates.direction')}
              value={direction}
              onChange={(e) => setDirection(e.target.value as Direction | 'all')}
              data-testid="templates-direction"
            >
              <option value="all">{t('templates.allDirections')}</option>
              {(Object.keys(DIRECTION_KEYS) as Direction[]).map((d) => (
                <option key={d} value={d}>
                  {t(DIRECTION_KEYS[d])}
                </option>
              ))}
            </select>
          </div>
          {list.length === 0 ? (
            <p className="inspector-hint">{t('templates.noMatch')}</p>
          ) : (
            <div className="templates__grid">
              {list.map((tp) => {
                const why = libraryReason(tp, spread, photos.length, fitting, scope !== 'spread');
                return (
                  <button
                    key={tp.id}
                    type="button"
                    className={`layout-card${selected === tp.id ? ' layout-card--active' : ''}`}
                    data-testid="template-card"
                    data-template-id={tp.id}
                    onClick={() => setSelected(tp.id)}
                  >
                    <FramePreview geometry={g} frames={regionFrames(tp)} background={background} />
                    <span className="layout-card__name">{t(FAMILY_KEYS[tp.family])}</span>
                    <span className="layout-card__style">
                      {why ? t('templates.doesNotFit') : t('templates.photoCount', { count: tp.photoCount })}
                    </span>
                  </button>
                );
              })}
            </div>
          )}
        </>
      ) : (
        <>
          <div className="templates__filters">
            <Button small data-testid="templates-import" onClick={() => void fileAction(importFromFile, tkey('customTemplate.imported'))}>
              {t('templates.import')}
            </Button>
            <Button small data-testid="templates-save-open" onClick={() => setForm({ name: '', category: '' })}>
              {t('templates.saveSpread')}
            </Button>
          </div>
          {form && (
            <form
              className="templates__form"
              data-testid="templates-save-form"
              onSubmit={(e) => {
                e.preventDefault();
                const r = saveActiveSpread(form.name, form.category);
                if (r.ok) {
                  setForm(null);
                  setSelected(r.value.id);
                  setStatus({ key: tkey('customTemplate.saved') });
                } else fail(r.code);
              }}
            >
              <strong>{t('templates.saveTitle')}</strong>
              <p className="inspector-hint">{t('templates.saveHint')}</p>
              <label>
                {t('templates.name')}
                <input
                  data-testid="templates-save-name"
                  maxLength={80}
                  value={form.name}
                  onChange={(e) => setForm({ ...form, name: e.target.value })}
                />
              </label>
              <label>
                {t('templates.category')}
                <input
                  data-testid="templates-save-category"
                  maxLength={40}
                  value={form.category}
                  onChange={(e) => setForm({ ...form, category: e.target.value })}
                />
              </label>
              <button
                type="submit"
                className="button button--small button--primary"
                data-testid="templates-save"
                disabled={form.name.trim() === ''}
              >
                {t('templates.save')}
              </button>
            </form>
          )}
          {custom.length === 0 ? (
            <p className="inspector-hint">{t('templates.noneSaved')}</p>
          ) : (
            <div className="templates__grid">
              {custom.map((ct) => (
                <button
                  key={ct.id}
                  type="button"
                  className={`layout-card${selected === ct.id ? ' layout-card--active' : ''}`}
                  data-testid="custom-template-card"
                  data-tip={ct.category || undefined}
                  onClick={() => {
                    setSelected(ct.id);
                    setConfirmDelete(false);
                  }}
                >
                  {realPhotos ? (
                    <FramePreview geometry={g} frames={customFrames(ct)} background={background} />
                  ) : (
                    <img src={`data:image/svg+xml;utf8,${encodeURIComponent(ct.previewSvg)}`} alt="" width={120} />
                  )}
                  <span className="layout-card__name">{ct.name}</span>
                  <span className="layout-card__style">
                    {customTemplateReason(ct, spread) ? t('templates.doesNotFit') : t('templates.photoCount', { count: ct.slots.length })}
                  </span>
                </button>
              ))}
            </div>
          )}
          {selectedCustom && (
            <div className="templates__filters">
              <Button
                small
                data-testid="templates-export"
                onClick={() => void fileAction(() => exportToFile(selectedCustom.id), tkey('customTemplate.exported'))}
              >
                {t('templates.export')}
              </Button>
              {photos.length > 0 && spread.locked !== true && (
                <Button
                  small
                  data-testid="templates-place-empty"
                  onClick={() => {
                    const r = applyToActiveSpread(selectedCustom.id, 'empty');
                    if (r.ok) setStatus({ key: tkey('customTemplate.placed') });
                    else fail(r.code);
                  }}
                >
                  {t('templates.placeEmpty')}
                </Button>
              )}
              {confirmDelete ? (
                <span
                  className="templates__confirm"
                  role="alertdialog"
                  aria-label={t('templates.deleteTitle', { name: selectedCustom.name })}
                >
                  <strong>{t('templates.deleteTitle', { name: selectedCustom.name })}</strong> {t('templates.deleteBody')}
                  <Button
                    small
                    look="danger"
                    data-testid="templates-delete-confirm"
                    onClick={() => {
                      removeTemplate(selectedCustom.id);
                      setSelected(null);
                      setConfirmDelete(false);
                    }}
                  >
                    {t('templates.delete')}
                  </Button>
                </span>
              ) : (
                <Button small data-testid="templates-delete" onClick={() => setConfirmDelete(true)}>
                  {t('templates.deleteAsk')}
                </Button>
              )}
            </div>
          )}
        </>
      )}
    </DialogFrame>
  );
}
