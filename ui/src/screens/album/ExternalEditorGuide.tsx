// The guide card shown after a photo opened in the external editor: flatten, then save over
// the same file, so the album picks the new version up. It closes by itself after a while
// (not while the pointer rests on it), with its button, Escape or a press outside it; ticked
// "Don't show again" turns the card off in the settings.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../../i18n';
import { liveSyncStatus, useLiveSyncStatus } from '../../state/library/liveSyncStatus';
import { preferencesStore } from '../../state/settings/preferencesStore';
import { Button } from '../../components/actions/Button';

export const GUIDE_CLOSE_MS = 4000;
export const GUIDE_FADE_MS = 200;

export function ExternalEditorGuide() {
  const hud = useLiveSyncStatus((s) => s.hud);
  // A new card (a new id) starts afresh: unticked and fully visible.
  return hud ? <GuideCard key={hud.id} editorName={hud.editorName} /> : null;
}

function GuideCard({ editorName }: { editorName: string }) {
  const t = useT();
  const [suppress, setSuppress] = useState(false);
  const [closing, setClosing] = useState(false);
  const [hovered, setHovered] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  const suppressRef = useRef(false);

  const close = () => setClosing(true);

  // The fade, then the card goes; the checkbox as it stands at that moment decides the setting.
  useEffect(() => {
    if (!closing) return undefined;
    const timer = setTimeout(() => {
      if (suppressRef.current) preferencesStore.change((d) => void (d.integrations.showExternalEditorNotice = false));
      liveSyncStatus.hideHud();
    }, GUIDE_FADE_MS);
    return () => clearTimeout(timer);
  }, [closing]);

  // Closes by itself; resting the pointer on the card stops the time, leaving starts it again.
  useEffect(() => {
    if (hovered || closing) return undefined;
    const timer = setTimeout(close, GUIDE_CLOSE_MS);
    return () => clearTimeout(timer);
  }, [hovered, closing]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    const onPress = (event: PointerEvent) => {
      if (card.current && event.target instanceof Node && !card.current.contains(event.target)) close();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('pointerdown', onPress, true);
    };
  }, []);

  return (
    <div
      ref={card}
      role="region"
      aria-label={editorName ? t('externalEditor.hud.title', { editorName }) : t('externalEditor.hud.titleDefault')}
      data-testid="external-editor-hud"
      data-closing={closing ? 'true' : 'false'}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      style={{
        position: 'fixed',
        right: 16,
        bottom: 96,
        zIndex: 40,
        width: 320,
        padding: '12px 14px',
        display: 'flex',
        flexDirection: 'column',
        gap: 6,
        fontSize: 12,
        color: 'var(--text)',
        background: 'var(--bg-raised)',
        border: '1px solid var(--line-strong)',
        borderRadius: 8,
        boxShadow: '0 8px 24px rgb(0 0 0 / 35%)',
        opacity: closing ? 0 : 1,
        transition: `opacity ${GUIDE_FADE_MS}ms ease-out`,
      }}
    >
      <strong style={{ fontSize: 13 }}>
        {editorName ? t('externalEditor.hud.title', { editorName }) : t('externalEditor.hud.titleDefault')}
      </strong>
      <ol style={{ margin: 0, paddingLeft: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 2 }}>
        <li>{t('externalEditor.hud.stepFlatten')}</li>
        <li>{t('externalEditor.hud.stepSave')}</li>
      </ol>
      <p data-testid="external-editor-hud-note" style={{ margin: 0, color: 'var(--text-muted)' }}>
        {t('externalEditor.hud.note')}
      </p>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
        <label style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
          <input
            type="checkbox"
            data-testid="external-editor-hud-suppress"
            checked={suppress}
            onChange={(e) => {
              suppressRef.current = e.target.checked;
              setSuppress(e.target.checked);
            }}
          />
          {t('externalEditor.hud.dontShowAgain')}
        </label>
        <Button look="primary" data-testid="external-editor-hud-dismiss" onClick={close}>
          {t('externalEditor.hud.gotIt')}
        </Button>
      </div>
    </div>
  );
}
