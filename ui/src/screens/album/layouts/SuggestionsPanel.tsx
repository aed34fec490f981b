// The "Layout Suggestions" panel: the active layout large on the spread (other content kept),
// the gallery of revealed layouts in reveal order, and Apply, More Suggestions and Cancel.
// "Add to Spread" in the library's selection bar opens it for the selected photos.
import { useEffect, useMemo, useRef, useState } from 'react';
import { formatFixed, useT } from '../../../i18n';
import { DialogFrame } from '../../../components/dialogs/DialogFrame';
import { DialogButtons } from '../../../components/dialogs/DialogButtons';
import { useAlbumDocument } from '../../../state/album/documentStore';
import { displayStyle, displayTemplateName } from '../../../state/album/layouts/alternatives';
import { FramePreview, type PreviewFrame } from '../../../components/preview/FramePreview';
import {
  activeCandidate,
  applyActiveCandidate,
  closeSession,
  selectCandidate,
  shuffleAlternatives,
  spreadWithCandidate,
  useLayoutSuggestions,
} from '../../../state/album/layouts/suggestionsStore';
import './layouts.css';
import { Button } from '../../../components/actions/Button';

const two = (n: number) => String(n).padStart(2, '0');

export function SuggestionsPanel() {
  const t = useT();
  const session = useLayoutSuggestions((s) => s.session);
  const spread = useAlbumDocument((s) => s.album.spreads.find((sp) => sp.id === session?.spreadId));
  const background = useAlbumDocument((s) => String(s.album.settings.backgroundColor ?? '#ffffff'));
  const [advanced, setAdvanced] = useState(false);
  const activeRef = useRef<HTMLButtonElement>(null);
  const active = activeCandidate(session);
  const thumbs = useMemo(() => new Map((session?.photos ?? []).map((p) => [p.id, p.thumbUrl])), [session?.photos]);
  const large = useMemo(() => {
    if (!spread || !active || !session) return [];
    return spreadWithCandidate(spread, active, session.photos).elements.map((e): PreviewFrame => ({
      x: e.xMm,
      y: e.yMm,
      width: e.widthMm,
      height: e.heightMm,
      text: e.kind === 'text',
      photoUrl: typeof e.photoId === 'string' ? thumbs.get(e.photoId) || undefined : undefined,
    }));
  }, [spread, active, session, thumbs]);
  // The active card is scrolled into view when it changes, in the next frame's layout rather
  // than in a layout of its own; the first card of a new session is already in view.
  const sessionKey = session ? `${session.albumId}|${session.spreadId}|${session.photos.map((p) => p.id).join(',')}` : null;
  const openedFor = useRef<string | null>(null);
  useEffect(() => {
    if (openedFor.current !== sessionKey) {
      openedFor.current = sessionKey;
      return;
    }
    const frame = requestAnimationFrame(() => activeRef.current?.scrollIntoView?.({ block: 'nearest' }));
    return () => cancelAnimationFrame(frame);
  }, [session?.activeCandidateId, sessionKey]);
  // The gallery's small previews are drawn once the panel has been painted.
  const [drawnFor, setDrawnFor] = useState<string | null>(null);
  useEffect(() => {
    if (!sessionKey || drawnFor === sessionKey) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setDrawnFor(sessionKey), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [sessionKey, drawnFor]);
  const drawCards = drawnFor === sessionKey;
  if (!session) return null;
  const trim = session.geometryMm.spreadTrimRectMm;
  const revealed = session.revealedCandidateIds.map((id) => session.candidates.find((c) => c.id === id)!).filter(Boolean);
  const summary = t('layout.sessionSummary', {
    spread: session.spreadNumber,
    photos: t('layout.photoCount', { count: session.photos.length }),
  });
  return (
    <DialogFrame
      open
      kind="panel"
      size="xl"
      title={t('layout.title')}
      description={advanced ? `${summary} • ${t('layout.generationMs', { ms: formatFixed(session.generationMs, 1) })}` : summary}
      testId="layout-suggestions"
      closeTestId="layout-suggestions-close"
      onClose={closeSession}
      className="layout-suggestions"
      footer={
        <DialogButtons
          buttons={[
            { label: t('layout.cancel'), testId: 'layout-suggestions-cancel', onClick: closeSession },
            {
              label: t('layout.more'),
              testId: 'layout-suggestions-more',
              disabled: session.status !== 'ready',
              onClick: () => shuffleAlternatives(),
            },
            {
              label: t('layout.apply'),
              testId: 'layout-suggestions-apply',
              tone: 'primary',
              disabled: !active,
              onClick: () => void applyActiveCandidate(),
            },
          ]}
        />
      }
    >
      <div className="layout-suggestions__photos">
        {session.photos.map((p, i) => (
          <span key={p.id} className="layout-suggestions__photo" title={p.fileName}>
            <span className="layout-suggestions__photo-number">{i + 1}</span>
            {p.thumbUrl ? <img src={p.thumbUrl} alt="" onError={(e) => (e.currentTarget.style.visibility = 'hidden')} /> : null}
          </span>
        ))}
        <span className="inspector-hint">{t('layout.addedTo', { spread: session.spreadNumber })}</span>
        <span className="inspector-hint">{t('layout.orderPreserved')}</span>
        <Button small data-testid="layout-suggestions-advanced" onClick={() => setAdvanced(!advanced)}>
          {t(advanced ? 'layout.hideAdvanced' : 'layout.showAdvanced')}
        </Button>
      </div>
      {session.status === 'empty' ? (
        <div className="layout-suggestions__empty" data-testid="layout-suggestions-empty">
          <strong>{t('layout.emptyTitle')}</strong>
          {session.statusMessage && <p>{t(session.statusMessage.key, session.statusMessage.params)}</p>}
          <p className="inspector-hint">{t('layout.emptyHint')}</p>
          <p className="inspector-hint">{t('layout.emptyGallery')}</p>
        </div>
      ) : (
        <div className="layout-suggestions__body">
          <div className="layout-suggestions__large" data-testid="layout-suggestions-preview">
            <FramePreview geometry={session.geometryMm} frames={large} width={640} background={background} guides />
            <p className="inspector-hint">
              {trim.widthMm.toFixed(1)} × {trim.heightMm.toFixed(1)} mm · {t('layout.guidesShown')} · {t('layout.fullBleedHint')}
            </p>
          </div>
          <div className="layout-suggestions__side">
            <div className="layout-suggestions__gallery" role="listbox" aria-label={t('layout.title')}>
              {revealed.map((c, i) => (
                <button
                  key={c.id}
                  ref={c.id === session.activeCandidateId ? activeRef : undefined}
                  type="button"
                  role="option"
                  aria-selected={c.id === session.activeCandidateId}
                  className={`layout-card${c.id === session.activeCandidateId ? ' layout-card--active' : ''}`}
                  data-testid="layout-suggestion-card"
                  data-candidate-id={c.id}
                  onClick={() => selectCandidate(c.id)}
                >
                  {drawCards ? (
                    <FramePreview
                      geometry={session.geometryMm}
                      frames={c.slots.map((s) => ({
                        x: s.x,
                        y: s.y,
                        width: s.width,
                        height: s.height,
                        photoUrl: thumbs.get(s.photoId) || undefined,
                      }))}
                    />
                  ) : (
                    <span
                      className="layout-card__placeholder"
                      style={{ height: Math.max(1, Math.round((120 * trim.heightMm) / Math.max(1, trim.widthMm))) }}
                    />
                  )}
                  <span className="layout-card__name">
                    {two(i + 1)} {displayTemplateName(c.templateName)}
                  </span>
                  <span className="layout-card__style">
                    {displayStyle(c.style)}
                    {advanced ? ` · ${c.score.totalScore.toFixed(1)}` : ''}
                    {c.id === session.activeCandidateId ? ` · ${t('layout.preview')}` : ''}
                  </span>
                </button>
              ))}
            </div>
            <p className="inspector-hint" data-testid="layout-suggestions-count">
              {t('layout.showing', { shown: revealed.length, total: session.candidates.length })} ·{' '}
              {session.shuffleCount === 0 ? t('layout.ranked') : t('layout.shuffles', { count: session.shuffleCount })}
            </p>
            {session.statusMessage && (
              <p className="inspector-hint" data-testid="layout-suggestions-status">
                {t(session.statusMessage.key, session.statusMessage.params)}
              </p>
            )}
          </div>
        </div>
      )}
    </DialogFrame>
  );
}
