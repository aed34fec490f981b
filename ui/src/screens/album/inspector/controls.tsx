// The inspector's small controls: sections, sliders whose drag is one undo step, number
// fields that apply on Enter or leaving, switches, swatches, colour and hex fields, and
// buttons that stay visible but unavailable with the reason as their tip.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { parseHexColor, type Result } from '../../../engine/album';
import { t as translate, tkey, useT } from '../../../i18n';
import { showNotice, useAlbumDocument } from '../../../state/album/documentStore';
import { beginSliderStep } from '../../../state/album/styleOperations';

/** Refusal texts of the operations and the catalog keys they are shown with. */
const REFUSAL_KEYS: Record<string, string> = {
  'No active spread to edit.': tkey('album.refusal.noSurface'),
  'Nothing is selected.': tkey('album.refusal.nothingSelected'),
  'No photo to flip.': tkey('album.refusal.noPhotoToFlip'),
  'No photo to straighten.': tkey('album.refusal.noPhotoToStraighten'),
  'Choose “Fill” to straighten.': tkey('album.refusal.chooseFill'),
  'The style clipboard is empty.': tkey('album.refusal.clipboardEmpty'),
  'Select at least one photo frame.': tkey('album.refusal.selectFrame'),
  'Select at least two layers to group them.': tkey('album.refusal.groupTwo'),
  'Nothing to arrange.': tkey('album.refusal.nothingToArrange'),
  'Nothing to duplicate.': tkey('album.refusal.nothingToDuplicate'),
  'The frame is already empty.': tkey('album.refusal.alreadyEmpty'),
  'Already a free layer.': tkey('album.refusal.alreadyFree'),
  'Choose two different photos to swap.': tkey('album.refusal.swapSame'),
  'Both photos must still be on the active spread.': tkey('album.refusal.swapGone'),
  'Choose two different frames to swap.': tkey('album.refusal.dragSwapSame'),
  'This spread cannot take another photo.': tkey('album.refusal.cannotTake'),
  'No layout fits these photos.': tkey('album.refusal.noLayout'),
  'The free layer is no longer on this spread.': tkey('album.refusal.freeGone'),
  'Both frames must still be on the active spread.': tkey('album.refusal.dragSwapGone'),
  'The selected photo is no longer on this spread.': tkey('album.refusal.frameGone'),
  'The photo frame is no longer on this spread.': tkey('album.refusal.frameGone'),
  'Text element not found.': tkey('album.refusal.textGone'),
  'The layer no longer exists.': tkey('album.refusal.layerGone'),
  'Element geometry must be finite.': tkey('album.refusal.geometry'),
  'The shape is no longer on this spread.': tkey('album.refusal.shapeGone'),
  'On the cover, the front, back and spine keep their places.': tkey('album.mirror.block.cover'),
  'The spread is locked. Unlock it to mirror.': tkey('album.mirror.block.spreadLocked'),
  'A single-page spread can’t be mirrored.': tkey('album.mirror.block.singlePage'),
  'A layer is locked. Unlock it to mirror.': tkey('album.mirror.block.layerLocked'),
};

/** Shows a refusal as a catalog message; lock refusals already showed their notice. Returns whether it succeeded. */
export function report<T>(result: Result<T> | { ok: boolean; error?: string }): boolean {
  if (result.ok) return true;
  const error = (result as { error?: string }).error ?? '';
  const current = useAlbumDocument.getState().notice;
  const lockShown = current?.key === 'spread.lock.spreadBlocked' || current?.key === 'spread.lock.layerBlocked';
  if (error === 'cover' || (lockShown && (error === translate(current.key) || !REFUSAL_KEYS[error]))) return false;
  showNotice({ kind: 'error', key: REFUSAL_KEYS[error] ?? tkey('album.refusal.editFailed') });
  return false;
}

export function Section({
  title,
  children,
  testId,
  actions,
}: {
  title: string;
  children: ReactNode;
  testId?: string;
  actions?: ReactNode;
}) {
  return (
    <section className="inspector-section" data-testid={testId}>
      <header className="inspector-section__head">
        <h3>{title}</h3>
        {actions}
      </header>
      {children}
    </section>
  );
}

/** A section that folds away under its title; its badge sums up what it holds, also while folded. */
export function FoldSection({
  title,
  badge,
  children,
  testId,
}: {
  title: string;
  badge?: string | null;
  children: ReactNode;
  testId?: string;
}) {
  const [open, setOpen] = useState(true);
  return (
    <section className="inspector-section" data-testid={testId}>
      <header className="inspector-section__head">
        <h3>
          <button
            type="button"
            className="inspector-section__fold"
            aria-expanded={open}
            data-testid={testId ? `${testId}-fold` : undefined}
            onClick={() => setOpen(!open)}
          >
            {title}
          </button>
        </h3>
        {badge && (
          <span className="inspector-badge" data-testid={testId ? `${testId}-badge` : undefined}>
            {badge}
          </span>
        )}
      </header>
      {open && children}
    </section>
  );
}

export function Row({ label, children, hint }: { label?: string; children: ReactNode; hint?: string }) {
  return (
    <div className="inspector-row">
      {label && <span className="inspector-row__label">{label}</span>}
      <div className="inspector-row__control">{children}</div>
      {hint && <p className="inspector-hint">{hint}</p>}
    </div>
  );
}

/** A button that is visibly unavailable with a reason; it keeps its tip, unlike a disabled button. */
export function ToolButton({
  label,
  onClick,
  unavailable,
  reason,
  pressed,
  testId,
  children,
  small,
  busy,
  tip,
}: {
  label: string;
  /** What the button does, as its tooltip while it is available. */
  tip?: string;
  /** A request of this button is under way: `data-busy` "true". */
  busy?: boolean;
  onClick: () => void;
  unavailable?: boolean;
  reason?: string;
  pressed?: boolean;
  testId?: string;
  children?: ReactNode;
  small?: boolean;
}) {
  return (
    <button
      type="button"
      className={`inspector-button${small ? ' inspector-button--small' : ''}`}
      aria-label={children ? label : undefined}
      aria-disabled={unavailable ? true : undefined}
      aria-pressed={pressed}
      data-tip={unavailable && reason ? reason : (tip ?? (children ? label : undefined))}
      data-testid={testId}
      data-busy={busy === undefined ? undefined : String(busy)}
      onClick={() => {
        if (!unavailable) onClick();
      }}
    >
      {children ?? label}
    </button>
  );
}

/** A range slider; pressing it opens one history transaction that the next pointer release closes. */
export function Slider({
  label,
  value,
  min,
  max,
  step,
  onChange,
  historyLabel,
  readout,
  testId,
  unavailable,
  reason,
}: {
  label: string;
  value: number | null;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
  historyLabel: string;
  readout?: string;
  testId?: string;
  unavailable?: boolean;
  reason?: string;
}) {
  return (
    <label className="inspector-slider" data-tip={unavailable ? reason : undefined}>
      <span className="inspector-row__label">{label}</span>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value ?? min}
        disabled={unavailable}
        data-testid={testId}
        onPointerDown={() => beginSliderStep(historyLabel)}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <output className="inspector-slider__readout">{readout ?? (value === null ? '—' : String(value))}</output>
    </label>
  );
}

/** An element's opacity (0 to 1) on a slider in whole percent; `onPercent` gets the new percent. */
export function OpacitySlider({
  opacity,
  onPercent,
  historyLabel = 'Opacity',
  unavailable,
}: {
  opacity: number;
  onPercent: (percent: number) => void;
  historyLabel?: string;
  unavailable?: boolean;
}) {
  const t = useT();
  const percent = Math.round(opacity * 100);
  return (
    <Slider
      label={t('album.style.opacity')}
      value={percent}
      min={0}
      max={100}
      step={1}
      historyLabel={historyLabel}
      readout={`${percent} %`}
      unavailable={unavailable}
      onChange={onPercent}
    />
  );
}

/** A number entry: typing waits, Enter or leaving applies (clamped), Escape drops it. */
export function NumberField({
  label,
  value,
  min,
  max,
  step,
  digits,
  onApply,
  testId,
}: {
  label: string;
  value: number | null;
  min: number;
  max: number;
  step: number;
  digits: number;
  onApply: (value: number) => void;
  testId?: string;
}) {
  const shown = value === null ? '—' : String(Number(value.toFixed(digits)));
  const [entry, setEntry] = useState<string | null>(null);
  const entryRef = useRef<string | null>(null);
  useEffect(() => {
    entryRef.current = entry;
  });
  const apply = (text: string | null) => {
    setEntry(null);
    if (text === null || text.trim() === '') return;
    const n = Number(text.replace(',', '.'));
    if (!Number.isFinite(n)) return;
    const clamped = Math.min(max, Math.max(min, n));
    if (value !== null && (clamped === value || String(Number(clamped.toFixed(digits))) === shown)) return;
    onApply(clamped);
  };
  // Applies a pending entry when the field goes away.
  useEffect(
    () => () => {
      if (entryRef.current !== null) apply(entryRef.current);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  const typed = entry === null ? shown : Number(entry) > max ? String(max) : entry;
  return (
    <label className="inspector-number">
      <span className="inspector-row__label">{label}</span>
      <input
        type="text"
        inputMode="decimal"
        aria-label={label}
        data-testid={testId}
        value={typed}
        data-step={step}
        onChange={(event) => setEntry(event.target.value)}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Enter') apply(entry);
          else if (event.key === 'Escape') setEntry(null);
          else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
            event.preventDefault();
            const base = value ?? min;
            onApply(Math.min(max, Math.max(min, base + (event.key === 'ArrowUp' ? step : -step))));
          }
        }}
        onBlur={() => apply(entry)}
      />
    </label>
  );
}

export function Switch({
  label,
  checked,
  onChange,
  testId,
  summary,
}: {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  testId?: string;
  summary?: string;
}) {
  return (
    <label className="inspector-switch">
      <input type="checkbox" role="switch" checked={checked} data-testid={testId} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
      {summary && <span className="inspector-switch__summary">{summary}</span>}
    </label>
  );
}

export function Swatches({
  colours,
  current,
  onPick,
  label,
}: {
  colours: readonly string[];
  current: string | null;
  onPick: (colour: string) => void;
  label: string;
}) {
  return (
    <div className="inspector-swatches" role="group" aria-label={label}>
      {colours.map((c) => (
        <button
          key={c}
          type="button"
          className="inspector-swatch"
          style={{ background: c }}
          aria-label={c}
          aria-pressed={current !== null && current.toUpperCase() === c.toUpperCase()}
          onClick={() => onPick(c)}
        />
      ))}
    </div>
  );
}

export function ColourInput({ label, value, onChange }: { label: string; value: string; onChange: (colour: string) => void }) {
  const valid = parseHexColor(value) ?? '#FFFFFF';
  return (
    <input
      type="color"
      className="inspector-colour"
      aria-label={label}
      value={valid.toLowerCase()}
      onChange={(event) => onChange(event.target.value.toUpperCase())}
    />
  );
}

/** The hex field: a valid "#RRGGBB" applies; other text stays in the field without effect. */
export function HexField({
  label,
  value,
  onApply,
  testId,
}: {
  label: string;
  value: string;
  onApply: (colour: string) => void;
  testId?: string;
}) {
  const [text, setText] = useState(value);
  const [seen, setSeen] = useState(value);
  if (seen !== value) {
    setSeen(value);
    setText(value);
  }
  return (
    <input
      type="text"
      className="inspector-hex"
      aria-label={label}
      data-testid={testId}
      maxLength={7}
      value={text}
      onKeyDown={(event) => event.stopPropagation()}
      onChange={(event) => {
        setText(event.target.value);
        const parsed = parseHexColor(event.target.value);
        if (parsed) onApply(parsed);
      }}
    />
  );
}
