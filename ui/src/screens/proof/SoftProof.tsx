// The soft proof on the album canvas: the layer that requests proofs for the shown spread or
// cover and draws the proof picture and the gamut hatching over its bleed rectangle, the
// status pill of the album bar and the options panel it opens.
import * as Menu from '@radix-ui/react-dropdown-menu';
import { Eye } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { create } from 'zustand';
import { isInShell, type JsonObject } from '../../bridge';
import { provideCommands, provideFacts } from '../../state/world/appWorld';
import { effectiveLabSelection, type Album, type LabSelection } from '../../engine/album';
import { formatNumber, t as translate, useLanguage, useT, type TranslateFn } from '../../i18n';
import { useAlbumDocument } from '../../state/album/documentStore';
import { knownSpec, resolveLabSelectionCached } from '../../state/labs/labCatalog';
import { usePhotoLibrary } from '../../state/library/libraryStore';
import { useProjectStore } from '../../state/project/projectStore';
import {
  ProofRunner,
  RERENDER_DELAY_MS,
  renderProof,
  visibleProofRegion,
  buildProofRequest,
  effectiveColor,
  errorMessageKey,
  hasPaperProfile,
  listIccProfiles,
  proofProfileName,
  useImportedProfiles,
  proofMaskAddress,
  proofPictureAddress,
  setInkBlack,
  setPaperWhite,
  setProfileOverride,
  toggleEnabled,
  toggleGamut,
  intentText,
  useSoftProof,
  type OutputColorSpec,
  type ProofInputs,
  type ProofRegion,
  type ResolvedPaper,
  type SoftProofState,
} from '../../state/proof/proofStore';
import './proof.css';
import { actionChordText } from '../../commands/actions';
import { displayChord } from '../../commands/keys';
import { findShortcut } from '../../commands/shortcuts';

/** Whether the options panel is open; the status pill sets it. */
export const useProofPanel = create<{ open: boolean }>(() => ({ open: false }));

function toResolvedPaper(reply: JsonObject): ResolvedPaper | null {
  const color = reply.color as unknown as OutputColorSpec | undefined;
  if (!color || typeof color !== 'object' || !color.profile) return null;
  return { color, paperName: typeof reply.paperName === 'string' ? reply.paperName : '', paperSharpening: reply.paperSharpening };
}

/** The album's resolved paper while the proof is active; null without a selection, while it loads, or when it cannot be resolved. */
function useResolvedPaper(album: Album, selection: LabSelection | null, active: boolean): ResolvedPaper | null {
  const id = selection ? JSON.stringify(selection) : null;
  const [paper, setPaper] = useState<{ id: string | null; paper: ResolvedPaper | null }>({ id: null, paper: null });
  useEffect(() => {
    if (!active || !id) return;
    let live = true;
    void resolveLabSelectionCached(JSON.parse(id) as LabSelection).then(
      (spec) => live && setPaper({ id, paper: spec ? toResolvedPaper(spec as unknown as JsonObject) : null }),
    );
    return () => {
      live = false;
    };
  }, [active, id]);
  if (!active || !id) return null;
  if (paper.id === id) return paper.paper;
  const known = knownSpec(album);
  return known ? toResolvedPaper(known as unknown as JsonObject) : null;
}

function useEffectiveColor(): { color: OutputColorSpec; paper: ResolvedPaper | null } {
  const album = useAlbumDocument((s) => s.album);
  const override = useSoftProof((s) => s.profileOverride);
  const active = useSoftProof((s) => s.enabled || s.gamutWarning);
  const selection = useMemo(() => effectiveLabSelection(album), [album]);
  const paper = useResolvedPaper(album, selection, active);
  return { color: effectiveColor(override, paper), paper };
}

const isTyping = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

/**
 * Cmd+Y toggles the soft proof and Shift+Cmd+Y the gamut warning while the album editor shows.
 * The soft-proof command is also offered to the command registry (menu item and its check
 * mark); a key the registry already ran arrives here marked handled.
 */
function useProofShortcuts(): void {
  const enabled = useSoftProof((s) => s.enabled);
  useEffect(() => provideFacts({ album: { softProof: enabled } }), [enabled]);
  useEffect(() => {
    const off = provideCommands({ 'view.softProof': () => toggleEnabled() });
    return () => {
      off();
      provideFacts({ album: { softProof: false } });
    };
  }, []);
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.repeat || isTyping(e.target) || !(e.metaKey || e.ctrlKey) || e.altKey || e.key.toLowerCase() !== 'y')
        return;
      e.preventDefault();
      if (e.shiftKey) toggleGamut();
      else toggleEnabled();
    };
    window.addEventListener('keydown', down);
    return () => window.removeEventListener('keydown', down);
  }, []);
}

/** Requests proofs for the shown surface while mounted; tells whether the shown proof is stale, and the request's inputs. */
function useProofRequests(): { stale: boolean; inputs: ProofInputs | null } {
  const { album, activeSurfaceKind, activeSpreadIndex } = useAlbumDocument();
  const { enabled, gamutWarning, paperWhite, inkBlack, resultKey } = useSoftProof();
  const projectPath = useProjectStore((s) => s.currentProjectPath);
  const photos = usePhotoLibrary((s) => s.assets);
  const { color, paper } = useEffectiveColor();
  const active = enabled || gamutWarning;
  const runner = useRef<ProofRunner | null>(null);
  runner.current ??= new ProofRunner();

  const inputs = useMemo<ProofInputs | null>(
    () =>
      active
        ? {
            album,
            surfaceKind: activeSurfaceKind,
            spreadIndex: activeSpreadIndex,
            flags: { paperWhite, inkBlack, gamutWarning },
            color,
            paper,
            projectPath,
            photos,
          }
        : null,
    [active, album, activeSurfaceKind, activeSpreadIndex, paperWhite, inkBlack, gamutWarning, color, paper, projectPath, photos],
  );
  const built = useMemo(() => (inputs ? buildProofRequest(inputs) : null), [inputs]);
  const key = built?.key ?? null;

  useEffect(() => {
    const r = runner.current!;
    if (built) {
      const paperName = proofProfileName(
        useSoftProof.getState().profileOverride,
        paper?.paperName ?? null,
        useImportedProfiles.getState().profiles,
        translate('proof.profile.imported'),
        'sRGB',
      );
      r.request(built, { paperName, intent: color.intent, blackPointCompensation: color.blackPointCompensation });
    }
    return () => r.stop();
    // A new render only for a new key or project; the request object follows them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, projectPath]);

  return { stale: active && key !== resultKey, inputs };
}

interface RegionShown {
  /** The whole-spread proof it sharpens. */
  base: string;
  region: ProofRegion;
  key: string;
}

/**
 * The 1:1 view: while the whole-spread proof is enlarged on screen, the visible part of the
 * spread is rendered again at the screen's resolution, a short pause after the view settles,
 * and drawn over it. A late answer for an older view is dropped.
 */
function useRegionProof(
  layer: RefObject<HTMLDivElement | null>,
  inputs: ProofInputs | null,
  baseKey: string | null,
  baseWidthPx: number | null,
): RegionShown | null {
  const viewport = useAlbumDocument((s) => s.viewport);
  const [shown, setShown] = useState<RegionShown | null>(null);
  useEffect(() => {
    const node = layer.current;
    const view = node?.closest('.album-canvas');
    if (!inputs || inputs.surfaceKind !== 'spread' || !baseKey || baseWidthPx === null || !node || !view) return;
    const sheet = inputs.album.spreads[inputs.spreadIndex]?.geometryMm?.spreadBleedRectMm;
    if (!sheet) return;
    let live = true;
    const timer = setTimeout(() => {
      const region = visibleProofRegion(
        sheet,
        node.getBoundingClientRect(),
        view.getBoundingClientRect(),
        window.devicePixelRatio || 1,
        baseWidthPx,
      );
      const built = region ? buildProofRequest({ ...inputs, region }) : null;
      if (!region || !built) return;
      renderProof(built.request)
        .then((reply) => live && setShown({ base: baseKey, region, key: reply.key }))
        .catch(() => undefined);
    }, RERENDER_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [layer, inputs, baseKey, baseWidthPx, viewport]);
  return shown && shown.base === baseKey ? shown : null;
}

/** Drawn inside the canvas stage, which spans the bleed rectangle of the shown surface. */
export function ProofLayer() {
  useProofShortcuts();
  const { stale, inputs } = useProofRequests();
  const { enabled, gamutWarning, errorCode, result } = useSoftProof();
  const layer = useRef<HTMLDivElement>(null);
  const ok = !stale && !errorCode && result;
  const region = useRegionProof(layer, enabled && ok ? inputs : null, ok ? result.key : null, ok ? result.widthPx : null);
  if (!enabled && !gamutWarning) return null;
  const sheet = inputs?.album.spreads[inputs.spreadIndex]?.geometryMm?.spreadBleedRectMm;
  const placed = (r: ProofRegion['regionMm']): CSSProperties | undefined =>
    sheet
      ? {
          left: `${((r.xMm - sheet.xMm) / sheet.widthMm) * 100}%`,
          top: `${((r.yMm - sheet.yMm) / sheet.heightMm) * 100}%`,
          width: `${(r.widthMm / sheet.widthMm) * 100}%`,
          height: `${(r.heightMm / sheet.heightMm) * 100}%`,
        }
      : undefined;
  return (
    <div
      ref={layer}
      className="proof-layer"
      data-testid="soft-proof-layer"
      data-stale={stale ? 'true' : 'false'}
      data-proof-on={enabled ? 'true' : undefined}
      aria-hidden
    >
      {ok && enabled && (
        <img className="proof-layer__picture" data-testid="soft-proof-image" src={proofPictureAddress(result.key)} alt="" />
      )}
      {ok && enabled && region && (
        <img
          className="proof-layer__region"
          data-testid="soft-proof-region"
          data-dpi={region.region.dpi}
          src={proofPictureAddress(region.key)}
          style={placed(region.region.regionMm)}
          alt=""
        />
      )}
      {ok && gamutWarning && result.outOfGamutRatio !== null && (
        <div
          className="proof-layer__gamut"
          data-testid="gamut-warning-layer"
          style={{ '--proof-mask': `url("${proofMaskAddress(result.key)}")` } as CSSProperties}
        />
      )}
    </div>
  );
}

/** The pill's text: the paper and intent of the shown proof, and its out-of-gamut share when the warning is on. */
export function statusPillText(t: TranslateFn, state: Pick<SoftProofState, 'enabled' | 'gamutWarning' | 'badge' | 'result'>): string {
  const { enabled, gamutWarning, badge, result } = state;
  if (!enabled || !badge) return t('canvasBar.softProof.off');
  const intent = intentText(t, badge.intent, true) + (badge.blackPointCompensation ? ' + BPC' : '');
  const parts = [t('proof.status', { paper: badge.paperName, intent })];
  const ratio = result?.outOfGamutRatio;
  if (gamutWarning && ratio != null)
    parts.push(t('proof.status.outOfGamut', { percent: formatNumber(ratio, { style: 'percent', maximumFractionDigits: 1 }) }));
  return parts.join(' · ');
}

/**
 * The album bar's pill: what the proof shows; a click opens the options panel. Folded into the
 * bar's overflow menu, only the panel's anchor stays, at the bar's end.
 */
export function SoftProofPill({ folded = false }: { folded?: boolean } = {}) {
  const t = useT();
  useLanguage();
  const state = useSoftProof();
  const open = useProofPanel((s) => s.open);
  const text = statusPillText(t, state);
  return (
    <span className={folded ? 'proof-pill-anchor proof-pill-anchor--folded' : 'proof-pill-anchor'} data-testid="status-soft-proof">
      {!folded && (
        <>
          <button
            type="button"
            className="proof-pill"
            data-testid="proof-status-pill"
            aria-expanded={open}
            onClick={() => useProofPanel.setState({ open: !open })}
          >
            {text}
          </button>
          <ProofViewMenu />
        </>
      )}
      {open && <SoftProofPanel />}
    </span>
  );
}

/** The soft-proof entries of a menu: the two check items and the options panel. */
function ProofViewItems({ testIds = ['view-soft-proof', 'view-gamut', 'view-proof-options'] }: { testIds?: readonly string[] }) {
  const t = useT();
  const { enabled, gamutWarning } = useSoftProof();
  return (
    <>
      <Menu.CheckboxItem className="album-menu__item" checked={enabled} onSelect={() => toggleEnabled()} data-testid={testIds[0]}>
        {t('shortcuts.view.softProof')}
        <span className="album-menu__hint">{actionChordText('view.softProof')}</span>
      </Menu.CheckboxItem>
      <Menu.CheckboxItem className="album-menu__item" checked={gamutWarning} onSelect={() => toggleGamut()} data-testid={testIds[1]}>
        {t('canvasBar.view.gamut')}
        <span className="album-menu__hint">{displayChord(findShortcut('view.gamutWarning')?.keys ?? '')}</span>
      </Menu.CheckboxItem>
      <Menu.Item className="album-menu__item" onSelect={() => useProofPanel.setState({ open: true })} data-testid={testIds[2]}>
        {t('canvasBar.view.softProofOptions')}
      </Menu.Item>
    </>
  );
}

/** The canvas View menu's soft-proof entries. */
function ProofViewMenu() {
  const t = useT();
  return (
    <Menu.Root modal={false}>
      <Menu.Trigger className="album-bar__button" aria-label={t('proof.title')} data-testid="proof-view-menu">
        <Eye size={16} />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="album-menu" align="end" sideOffset={4}>
          <ProofViewItems />
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

/** The pill and its menu as entries of the album bar's overflow menu: what the proof shows, then its items. */
export function SoftProofMenuItems() {
  const t = useT();
  const state = useSoftProof();
  const open = useProofPanel((s) => s.open);
  return (
    <>
      <Menu.Label className="album-menu__label">{t('proof.title')}</Menu.Label>
      <Menu.Item className="album-menu__item" data-testid="overflow-proof-status" onSelect={() => useProofPanel.setState({ open: !open })}>
        {statusPillText(t, state)}
      </Menu.Item>
      <ProofViewItems testIds={['overflow-soft-proof', 'overflow-gamut', 'overflow-proof-options']} />
    </>
  );
}

function ProofSwitch({
  testId,
  label,
  hint,
  checked,
  disabled,
  onChange,
}: {
  testId: string;
  label: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (v: boolean) => void;
}) {
  return (
    <label className="proof-panel__switch">
      <input
        type="checkbox"
        role="switch"
        data-testid={testId}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span>{label}</span>
      {hint && <kbd className="proof-panel__hint">{hint}</kbd>}
    </label>
  );
}

export function SoftProofPanel() {
  const t = useT();
  const { enabled, gamutWarning, paperWhite, inkBlack, profileOverride, errorCode } = useSoftProof();
  const { color, paper } = useEffectiveColor();
  const profiles = useImportedProfiles((s) => s.profiles);
  useEffect(() => {
    if (isInShell()) listIccProfiles().catch(() => undefined);
  }, []);

  const withPaper = hasPaperProfile(color);
  const overrideSha = profileOverride && profileOverride.profile.kind === 'user' ? profileOverride.profile.sha256 : '';
  const profileName = proofProfileName(
    profileOverride,
    paper?.paperName ?? null,
    profiles,
    t('proof.profile.imported'),
    t('proof.profile.srgb'),
  );

  return (
    <div className="proof-panel" role="dialog" aria-label={t('canvasBar.view.softProofOptions.title')} data-testid="soft-proof-popover">
      <header className="proof-panel__head">
        <h2>{t('canvasBar.view.softProofOptions.title')}</h2>
        <button
          type="button"
          className="proof-panel__close"
          aria-label={t('common.close')}
          onClick={() => useProofPanel.setState({ open: false })}
        >
          ×
        </button>
      </header>
      <ProofSwitch
        testId="soft-proof-switch"
        label={t('proof.toggle')}
        hint={actionChordText('view.softProof')}
        checked={enabled}
        onChange={() => toggleEnabled()}
      />
      <ProofSwitch
        testId="gamut-warning-switch"
        label={t('proof.gamut')}
        hint={displayChord(findShortcut('view.gamutWarning')?.keys ?? '')}
        checked={gamutWarning}
        onChange={() => toggleGamut()}
      />
      <ProofSwitch
        testId="paper-white-switch"
        label={t('proof.paperWhite')}
        checked={withPaper && paperWhite}
        disabled={!withPaper}
        onChange={setPaperWhite}
      />
      <ProofSwitch
        testId="ink-black-switch"
        label={t('proof.inkBlack')}
        checked={withPaper && (inkBlack || paperWhite)}
        disabled={!withPaper || paperWhite}
        onChange={setInkBlack}
      />
      {!withPaper && (
        <p className="proof-panel__note" data-testid="proof-no-paper">
          {t('proof.noPaper')}
        </p>
      )}
      <dl className="proof-panel__summary">
        <dt>{t('proof.profile')}</dt>
        <dd data-testid="proof-profile-name">{profileName}</dd>
        <dt>{t('proof.intent')}</dt>
        <dd>{intentText(t, color.intent, false)}</dd>
        <dt>{t('proof.bpc')}</dt>
        <dd>{t(color.blackPointCompensation ? 'proof.bpc.on' : 'proof.bpc.off')}</dd>
      </dl>
      {profiles.length > 0 && (
        <label className="proof-panel__select">
          <span>{t('proof.profile.whatIf')}</span>
          <select
            data-testid="proof-profile-select"
            value={overrideSha}
            onChange={(e) =>
              setProfileOverride(
                e.target.value ? { ...color, profile: { kind: 'user', sha256: e.target.value }, handling: 'convert_embed' } : null,
              )
            }
          >
            <option value="">{t('proof.profile.catalog')}</option>
            {profiles.map((p) => (
              <option key={p.sha256} value={p.sha256}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {errorCode && (
        <p className="proof-panel__error" role="alert" data-testid="proof-error">
          {t(errorMessageKey(errorCode))}
        </p>
      )}
    </div>
  );
}
